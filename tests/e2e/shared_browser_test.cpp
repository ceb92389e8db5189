// Shells on one user-data folder share one browser, as the runtime's shells do; the
// browser ends with the last of them, whatever order they come and go in and however
// they end, and shells closing together each store a whole rectangle.
#include <windows.h>
#include <winhttp.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "engine_processes.h"
#include "placement_registry.h"
#include "shell_fixture.h"
#include "standin_runtime.h"
#include "start_url.h"
#include "temporary_files.h"
#include "test_host.h"

namespace {

// The browser's DevTools port, from the folder's DevToolsActivePort.
std::optional<unsigned> ActivePort(const std::wstring& folder)
{
    const wil::unique_hfile file(CreateFileW((folder + L"\\DevToolsActivePort").c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr));
    char text[64] = {};
    DWORD read = 0;
    if (!file || !ReadFile(file.get(), text, sizeof text - 1, &read, nullptr)) {
        return std::nullopt;
    }
    const unsigned port = static_cast<unsigned>(std::strtoul(text, nullptr, 10));
    return port != 0 ? std::optional<unsigned>(port) : std::nullopt;
}

// Whether a browser answers on the port.
bool BrowserAnswers(unsigned port)
{
    const wil::unique_any<HINTERNET, &WinHttpCloseHandle> session(
        WinHttpOpen(L"LumoraTest", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        return false;
    }
    WinHttpSetTimeouts(session.get(), 2000, 2000, 2000, 2000);
    const wil::unique_any<HINTERNET, &WinHttpCloseHandle> connection(
        WinHttpConnect(session.get(), L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0));
    const wil::unique_any<HINTERNET, &WinHttpCloseHandle> request(connection
            ? WinHttpOpenRequest(connection.get(), L"GET", L"/json/version", nullptr, WINHTTP_NO_REFERER, nullptr, 0)
            : nullptr);
    return request && WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, 0, 0)
        && WinHttpReceiveResponse(request.get(), nullptr);
}

struct Shell {
    ChildProcess process;
    HWND window = nullptr;
};

enum class Step { Start, Close, CloseAll };

struct OrderCase {
    const char* name;
    std::vector<Step> steps; // Close ends the earliest shell still running
};

const OrderCase kOrderCases[] = {
    {"all leave together", {Step::Start, Step::Start, Step::Start, Step::Start, Step::Start, Step::CloseAll}},
    {"first in, first out", {Step::Start, Step::Start, Step::Start, Step::Close, Step::Close, Step::Close}},
    {"one joins as others leave", {Step::Start, Step::Start, Step::Close, Step::Start, Step::Close, Step::Close}},
};

class StandinSharedBrowserTest : public StandinShellTest {
protected:
    ::testing::AssertionResult StartOn(const std::wstring& folder, Shell& shell)
    {
        EnvironmentOverrides environment{
            {L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", SiteBrowserArguments(StartUrlHost(), m_site.Port())},
            {L"WEBVIEW2_USER_DATA_FOLDER", folder},
        };
        if (!UseStandInWhereNeeded(environment)) {
            return ::testing::AssertionFailure() << "the stand-in runtime's build folder is unknown";
        }
        shell.process = StartProcess(ShellPath(), environment);
        shell.window = shell.process ? WaitForShellWindow(shell.process, kStartTimeout) : nullptr;
        if (!shell.window) {
            return ::testing::AssertionFailure() << "no shell window";
        }
        // Once the site's title is there, the shell's page is in the browser.
        const auto deadline = std::chrono::steady_clock::now() + kCaptionTimeout;
        while (WindowCaption(shell.window) != kSiteTitle) {
            if (std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure() << "the site never reached the caption";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(StandinSharedBrowserTest, TheBrowserEndsWithTheLastShellOnItsFolder)
{
    ASSERT_TRUE(StartSite());
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(c.name);
        const std::wstring folder = NewTemporaryFolder(L"lsb");
        ASSERT_FALSE(folder.empty());
        std::vector<Shell> shells;
        std::size_t closed = 0;
        std::optional<unsigned> port;
        for (const Step step : c.steps) {
            if (step == Step::Start) {
                shells.emplace_back();
                ASSERT_TRUE(StartOn(folder, shells.back()));
                const std::optional<unsigned> now = ActivePort(folder);
                ASSERT_TRUE(now);
                // One browser for all of them: a shell that joins finds the same one.
                if (closed < shells.size() - 1) {
                    EXPECT_EQ(now, port);
                }
                port = now;
                continue;
            }
            const std::size_t until = step == Step::CloseAll ? shells.size() : closed + 1;
            for (std::size_t i = closed; i < until; ++i) {
                ASSERT_TRUE(PostMessageW(shells[i].window, WM_CLOSE, 0, 0));
            }
            for (; closed < until; ++closed) {
                EXPECT_EQ(shells[closed].process.WaitForExit(kExitTimeout), 0u);
            }
        }
        ASSERT_TRUE(port);
        // Bounded only so that a browser left behind fails the case instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (BrowserAnswers(*port) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_FALSE(BrowserAnswers(*port)) << "a browser still runs on the folder after its last shell";
        RemoveFolderTree(folder);
    }
}

// Ten shells on one folder, each moved to a rectangle of its own, closed at the same
// moment: each exits with code 0, their browser ends with them, and the key holds one
// whole rectangle of theirs. Each group is a fresh folder and a fresh browser. Closing
// together was where a browser was left running and where two saves mixed their
// values, each a few times in a hundred groups: the groups here catch that again only
// now and then (the lock's own test in the placement store's tests catches a mixed save
// every time, the terminated shell's case below a browser that needs its shell's code).
// Four groups take about half a minute on a loaded machine, within a suite that runs
// its end-to-end cases one at a time.
TEST_F(StandinSharedBrowserTest, TenShellsClosedAtOnceLeaveNoBrowserAndOneWholeRectangle)
{
    constexpr int kGroups = 4;
    constexpr int kShells = 10;
    ASSERT_TRUE(StartSite());
    for (int group = 0; group < kGroups; ++group) {
        SCOPED_TRACE("group " + std::to_string(group));
        ASSERT_TRUE(DeletePlacementKey());
        const std::wstring folder = NewTemporaryFolder(L"lsb");
        ASSERT_FALSE(folder.empty());
        std::vector<Shell> shells(kShells);
        std::vector<RECT> rectangles;
        for (Shell& shell : shells) {
            ASSERT_TRUE(StartOn(folder, shell));
        }
        ASSERT_FALSE(EngineProcessesOn(folder).empty()) << "no browser runs on the folder";
        for (int i = 0; i < kShells; ++i) {
            const RECT rect{20 + 10 * i, 30 + 7 * i, 420 + 19 * i, 330 + 12 * i};
            ASSERT_TRUE(SetWindowPos(shells[i].window, nullptr, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE));
            RECT now{};
            ASSERT_TRUE(GetWindowRect(shells[i].window, &now));
            ASSERT_EQ(now, rect) << "shell " << i << " did not move";
            rectangles.push_back(rect);
        }

        for (const Shell& shell : shells) {
            ASSERT_TRUE(PostMessageW(shell.window, WM_CLOSE, 0, 0));
        }
        for (const Shell& shell : shells) {
            EXPECT_EQ(shell.process.WaitForExit(kExitTimeout), 0u);
        }

        EXPECT_THAT(EngineProcessesLeftOn(folder), ::testing::IsEmpty()) << "a browser outlived its shells";
        const std::optional<RECT> stored = StoredPlacement();
        ASSERT_TRUE(stored) << "no whole placement stored";
        EXPECT_THAT(rectangles, ::testing::Contains(*stored)) << "the stored rectangle is none of the shells'";
        RemoveFolderTree(folder);
    }
}

// A shell ended from outside runs none of its code: its browser ends all the same, as
// the runtime's ends with its last host however that host ended.
TEST_F(StandinSharedBrowserTest, TheBrowserOfATerminatedShellEnds)
{
    ASSERT_TRUE(StartSite());
    const std::wstring folder = NewTemporaryFolder(L"lsb");
    ASSERT_FALSE(folder.empty());
    Shell shell;
    ASSERT_TRUE(StartOn(folder, shell));
    ASSERT_FALSE(EngineProcessesOn(folder).empty()) << "no browser runs on the folder";

    ASSERT_TRUE(TerminateProcess(shell.process.Handle(), 1));
    ASSERT_EQ(shell.process.WaitForExit(kExitTimeout), 1u);

    EXPECT_THAT(EngineProcessesLeftOn(folder), ::testing::IsEmpty()) << "the browser outlived its shell";
    RemoveFolderTree(folder);
}

} // namespace
