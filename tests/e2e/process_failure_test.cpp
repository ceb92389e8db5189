// The engine's processes ended under the running shell, as a crash or a task manager
// ends them: the page comes back by itself. A killed renderer's page is reloaded; a
// killed browser is replaced by a new one that shows the page the old one showed, with
// the composed user agent; a browser that dies at every start is re-created a bounded
// number of times only, and the shell closes as ever, also in the middle of a
// re-creation.
#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

#include "browser/browser_recovery.h"
#include "engine_processes.h"
#include "placement_registry.h"
#include "shell_fixture.h"
#include "test_host.h"

namespace {

using ::testing::ElementsAre;

constexpr wchar_t kFirstSiteTitle[] = L"Pasar Jaya \u00B7 Memuat";
constexpr wchar_t kOnwardTitle[] = L"Pasar Jaya \u00B7 Lanjut";
// Where the cases put the window before closing it, so that the saved rectangle is theirs.
constexpr RECT kMoved{110, 90, 110 + 620, 90 + 470};

std::size_t RequestsFor(const std::vector<ReceivedRequest>& requests, std::string_view target, std::size_t from)
{
    return static_cast<std::size_t>(std::count_if(requests.begin() + static_cast<std::ptrdiff_t>(from), requests.end(),
        [&](const ReceivedRequest& request) { return request.Target() == target; }));
}

std::size_t CountIf(const Journal& journal, std::string_view name, std::string_view field, std::string_view value)
{
    return static_cast<std::size_t>(std::count_if(journal.events.begin(), journal.events.end(),
        [&](const JournalEvent& event) { return event.name == name && event.Text(field) == value; }));
}

class StandinProcessFailureTest : public StandinShellTest {
protected:
    void SetUp() override
    {
        StandinShellTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!RunningUnderWine()) {
            GTEST_SKIP() << "ends the engine's processes with a signal of the host";
        }
    }

    // Polls until the condition holds; a failure naming `what` when the shell ended or
    // the generous limit passed first.
    template <typename Condition>
    ::testing::AssertionResult WaitUntil(Condition condition, const char* what)
    {
        const auto deadline = std::chrono::steady_clock::now() + kCaptionTimeout;
        while (!condition()) {
            if (!m_shell.Running() || std::chrono::steady_clock::now() > deadline) {
                return ::testing::AssertionFailure() << what << " never came";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ::testing::AssertionSuccess();
    }

    // Polls the journal until it holds `count` events of that name.
    ::testing::AssertionResult WaitForJournalCount(std::string_view name, std::size_t count)
    {
        if (WaitUntil([&] { return CurrentJournal().Count(name) >= count; }, "the journal's event")) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
            << "the journal never had " << count << " " << name << " (it has " << CurrentJournal().Count(name) << ")";
    }

    ::testing::AssertionResult MoveWindow()
    {
        if (!SetWindowPos(m_window, nullptr, kMoved.left, kMoved.top, kMoved.right - kMoved.left,
                kMoved.bottom - kMoved.top, SWP_NOZORDER | SWP_NOACTIVATE)) {
            return ::testing::AssertionFailure() << "SetWindowPos failed";
        }
        return ::testing::AssertionSuccess();
    }

    // The rectangle that closing saved is the one the window had.
    void ExpectTheClosedRectangleSaved()
    {
        EXPECT_EQ(m_closedRect, kMoved);
        EXPECT_EQ(StoredPlacement(), std::optional<RECT>(m_closedRect));
    }
};

TEST_F(StandinProcessFailureTest, ARendererKilledUnderTheShellComesBackByItself)
{
    // The page's own title, then its script's: both come again only if the page runs again.
    m_sitePage = {.title = kFirstSiteTitle, .lateTitle = kSiteTitle};
    ASSERT_TRUE(Start());
    // The shell subscribes to the processes' ends before its first navigation.
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    const std::size_t requests = m_site.Requests().size();

    ASSERT_TRUE(KillBrowserRenderers(UserDataFolder()));

    ASSERT_TRUE(WaitForCaption(kFirstSiteTitle));
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    const Journal journal = CurrentJournal();
    EXPECT_EQ(journal.Count("view.reload"), 1u);
    // The same view and browser: only the renderer was new.
    EXPECT_EQ(journal.Count("environment.create"), 1u);
    EXPECT_EQ(RequestsFor(m_site.Requests(), "/", requests), 1u);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

struct RouteCase {
    const char* name;
    const wchar_t* faults;
};

void PrintTo(const RouteCase& row, std::ostream* out)
{
    *out << row.name;
}

class StandinBrowserKilledTest : public StandinProcessFailureTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(StandinBrowserKilledTest, TheNewBrowserShowsThePageTheOldOneShowedWithTheComposedUserAgent)
{
    // The site's start sends the browser on: the page shown is not the start page.
    m_sitePage.onwardTitle = kOnwardTitle;
    ASSERT_TRUE(Start(GetParam().faults));
    ASSERT_TRUE(WaitForCaption(kOnwardTitle));
    const std::optional<std::wstring> killed = BrowserDevToolsPath(UserDataFolder());
    ASSERT_TRUE(killed);
    const std::vector<ReceivedRequest> before = m_site.Requests();
    ASSERT_FALSE(before.empty());
    const std::vector<std::string> userAgent = before.front().HeaderValues("User-Agent");
    ASSERT_EQ(userAgent.size(), 1u);
    ASSERT_NE(userAgent[0].find("Lumora"), std::string::npos) << userAgent[0];

    ASSERT_TRUE(KillBrowserProcess(UserDataFolder()));

    // The new view's title: the page is in again.
    ASSERT_TRUE(WaitUntil(
        [&] { return CountIf(CurrentJournal(), "view.titleChanged", "title", Utf8FromWide(kOnwardTitle)) >= 2; },
        "the page's title in the new view"));
    const std::vector<ReceivedRequest> requests = m_site.Requests();
    EXPECT_EQ(RequestsFor(requests, kOnwardPage, before.size()), 1u);
    EXPECT_EQ(RequestsFor(requests, "/", before.size()), 0u) << "the start page was loaded again";
    ASSERT_GT(requests.size(), before.size());
    for (std::size_t i = before.size(); i < requests.size(); ++i) {
        EXPECT_THAT(requests[i].HeaderValues("User-Agent"), ElementsAre(userAgent[0])) << requests[i].requestLine;
    }
    const std::optional<std::wstring> serving = BrowserDevToolsPath(UserDataFolder());
    ASSERT_TRUE(serving);
    EXPECT_NE(*serving, *killed) << "the killed browser's DevTools path";

    const Journal journal = CurrentJournal();
    EXPECT_EQ(journal.Count("environment.create"), 2u);
    EXPECT_EQ(journal.Count("controller.close"), 1u);
    // The new view got the same handlers as the first.
    for (const char* kind : {"DocumentTitleChanged", "ProcessFailed"}) {
        EXPECT_EQ(CountIf(journal, "view.handlerAdded", "kind", kind), 2u) << kind;
    }
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

INSTANTIATE_TEST_SUITE_P(Routes, StandinBrowserKilledTest,
    ::testing::Values(RouteCase{"SettingsRoute", L""}, RouteCase{"HeaderRoute", L"no-settings2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StandinProcessFailureTest, ABrowserKilledAtEveryStartIsRecreatedWithinTheBoundThenLeftAlone)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    // The first browser and each re-created one, killed as soon as the shell has its
    // view: a re-created view gets its handlers within the controller's completion, and
    // the end of its browser reaches the shell only after that.
    for (std::size_t start = 1; start <= kMaxBrowserRecreations + 1; ++start) {
        SCOPED_TRACE(::testing::Message() << "browser " << start);
        ASSERT_TRUE(WaitForJournalCount("controller.completed", start));
        ASSERT_TRUE(KillBrowserProcess(UserDataFolder()));
        ASSERT_TRUE(WaitForJournalCount("controller.close", start));
    }
    // Its procedure answers: the shell is not stuck in a loop of its own.
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10'000, &result), 0);
    ASSERT_TRUE(MoveWindow());
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectTheClosedRectangleSaved();
    // The re-creation that would follow the last close is written with it, before the
    // close was posted: the journal at exit has all there ever were.
    const Journal journal = CurrentJournal();
    EXPECT_EQ(journal.Count("environment.create"), kMaxBrowserRecreations + 1);
    EXPECT_EQ(journal.Count("controller.close"), kMaxBrowserRecreations + 1);
}

TEST_F(StandinProcessFailureTest, TheWindowClosedWhileTheViewIsRecreatedClosesAsEver)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(MoveWindow());

    ASSERT_TRUE(KillBrowserProcess(UserDataFolder()));
    ASSERT_TRUE(WaitForJournalCount("environment.create", 2));

    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectTheClosedRectangleSaved();
    EXPECT_THAT(EngineProcessesLeftOn(UserDataFolder()), ::testing::IsEmpty()) << "a browser outlived the shell";
}

} // namespace
