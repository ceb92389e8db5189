// Shells on one user-data folder share one browser, as the runtime's shells do; the
// browser ends with the last of them, whatever order they come and go in.
#include <windows.h>
#include <winhttp.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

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

} // namespace
