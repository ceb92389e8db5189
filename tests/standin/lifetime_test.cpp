// What outlives what: the settings outlive their view, and letting go of the runtime
// takes a bounded while even when the browser answers nothing.
#include <wil/resource.h>

#include <chrono>

#include "engine_processes.h"
#include "standin_fixture.h"
#include "test_host.h"

namespace {

using LifetimeTest = StandInTest;

TEST_F(LifetimeTest, SettingsKeptPastTheirViewStillAnswer)
{
    ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    const ComPtr<ICoreWebView2Settings2> settings = Settings2Of(view.Get());
    ASSERT_TRUE(settings);
    // The view, its controller and environment go; the settings stay.
    ASSERT_EQ(g_log.controller->Close(), S_OK);
    view.Reset();
    g_log = HandlerLog{};
    PumpFor(200);

    EXPECT_EQ(settings->put_UserAgent(L"Lumora/After the view"), S_OK);
    wil::unique_cotaskmem_string userAgent;
    ASSERT_EQ(settings->get_UserAgent(userAgent.put()), S_OK);
    EXPECT_STREQ(userAgent.get(), L"Lumora/After the view");
    EXPECT_EQ(settings->put_IsScriptEnabled(FALSE), S_OK);
    PumpFor(200);
}

TEST_F(LifetimeTest, LettingGoOfASilentBrowserTakesABoundedWhile)
{
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "stops the browser's processes with a signal of the host";
    }
    ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(LoadHtml(view.Get(), L"<title>Before the silence</title>"));
    // The folder's name is unique: it names this test's browser and its helpers alone.
    // Its first letter in brackets keeps the pattern from matching the shell running it.
    const std::wstring folder = UserDataFolder();
    const std::wstring name = folder.substr(folder.find_last_of(L'\\') + 1);
    const std::wstring pattern = L"'[" + name.substr(0, 1) + L"]" + name.substr(1) + L"'";
    ASSERT_TRUE(RunHostCommand(L"pkill -STOP -f -- " + pattern));

    const auto started = std::chrono::steady_clock::now();
    // The last references: the browser closes with them.
    view.Reset();
    g_log = HandlerLog{};
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(RunHostCommand(L"pkill -CONT -f -- " + pattern));
    // The closing waits for the browser's answers 0.4 s at most; this bound only tells
    // it from the seconds that every unanswered command once waited.
    EXPECT_LT(took, std::chrono::seconds(3))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

} // namespace
