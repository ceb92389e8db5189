#include "app/main_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/shell_globals.h"
#include "placement_registry.h"
#include "shell_globals_reset.h"
#include "wil/resource.h"
#include "webview_fakes.h"

namespace {

using Calls = std::vector<std::wstring>;

std::wstring BoundsCall(const RECT& rect)
{
    return L"controller.put_Bounds(" + std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L","
        + std::to_wstring(rect.right) + L"," + std::to_wstring(rect.bottom) + L")";
}

// Takes the WM_QUIT that the window procedure posts, if there is one.
std::optional<WPARAM> TakeQuitMessage()
{
    MSG message{};
    if (!PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        return std::nullopt;
    }
    return message.wParam;
}

// A main window made by CreateMainWindow; destroying it runs the real WM_DESTROY.
wil::unique_hwnd OpenMainWindow(const std::optional<WindowPlacement>& placement)
{
    RegisterMainWindowClass(GetModuleHandleW(nullptr));
    return wil::unique_hwnd(CreateMainWindow(GetModuleHandleW(nullptr), placement));
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeletePlacementKey();
        FakeCalls().clear();
        while (TakeQuitMessage()) {}
    }
    void TearDown() override
    {
        ResetBrowserGlobals();
        while (TakeQuitMessage()) {}
    }
};

TEST_F(MainWindowTest, WithoutPlacementOpensMaximisedAsTarnholt)
{
    wil::unique_hwnd window = OpenMainWindow(std::nullopt);
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";

    wchar_t className[64] = {};
    GetClassNameW(window.get(), className, 64);
    EXPECT_STREQ(className, L"Lumora");
    wchar_t caption[64] = {};
    GetWindowTextW(window.get(), caption, 64);
    EXPECT_STREQ(caption, L"Tarnholt");
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.get(), GWL_STYLE));
    EXPECT_EQ(style & (WS_OVERLAPPEDWINDOW | WS_MAXIMIZE), static_cast<DWORD>(WS_OVERLAPPEDWINDOW | WS_MAXIMIZE));
    EXPECT_EQ(GetWindowLongPtrW(window.get(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
    EXPECT_EQ(GetClassLongPtrW(window.get(), GCLP_HBRBACKGROUND), 0);
}

class StoredPlacementTest : public MainWindowTest, public ::testing::WithParamInterface<WindowPlacement> {};

TEST_P(StoredPlacementTest, OpensANormalWindowWithExactlyThatRectangle)
{
    const WindowPlacement placement = GetParam();
    wil::unique_hwnd window = OpenMainWindow(placement);
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";

    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window.get(), &rect));
    EXPECT_EQ(rect.left, placement.x);
    EXPECT_EQ(rect.top, placement.y);
    EXPECT_EQ(rect.right - rect.left, placement.width);
    EXPECT_EQ(rect.bottom - rect.top, placement.height);
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.get(), GWL_STYLE));
    EXPECT_EQ(style & WS_MAXIMIZE, 0u);
    EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
}

// CreateMainWindow itself takes what it is given, also a rectangle that no screen shows;
// PlacementOnAMonitor decides beforehand what is given.
INSTANTIATE_TEST_SUITE_P(Rectangles, StoredPlacementTest,
    ::testing::Values(WindowPlacement{.x = -8, .y = 30, .width = 500, .height = 400},
        WindowPlacement{.x = 3000, .y = 2000, .width = 640, .height = 480}));

TEST(FirstShowCommandTest, OnlyTheNormalCommandsOfAMaximisedDefaultWindowBecomeMaximised)
{
    for (int command = SW_HIDE; command <= SW_FORCEMINIMIZE; ++command) {
        const bool normal = command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT;
        EXPECT_EQ(FirstShowCommand(false, command), normal ? SW_SHOWMAXIMIZED : command) << "command " << command;
        EXPECT_EQ(FirstShowCommand(true, command), command) << "command " << command << " at a placement";
    }
}

TEST_F(MainWindowTest, SizeBeforeTheControllerDoesNothing)
{
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{.x = 10, .y = 10, .width = 400, .height = 300});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";

    EXPECT_EQ(MainWndProc(window.get(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(390, 270)), 0);
    EXPECT_TRUE(FakeCalls().empty());
}

TEST_F(MainWindowTest, TheFocusGoesIntoTheBrowserWheneverTheWindowInFrontTakesIt)
{
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{.x = 10, .y = 10, .width = 400, .height = 300});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    FakeController controller;
    g_webviewController = wil::com_ptr<ICoreWebView2Controller>(&controller);

    // A window that is not in front takes nothing from the one that is.
    EXPECT_EQ(MainWndProc(window.get(), WM_SETFOCUS, 0, 0), 0);
    EXPECT_TRUE(FakeCalls().empty());

    // Shown, the window is activated and given the focus by the system (and sized).
    const auto focusMoves
        = [] { return std::count(FakeCalls().begin(), FakeCalls().end(), L"controller.MoveFocus(0)"); };
    ShowWindow(window.get(), SW_SHOW);
    ASSERT_EQ(GetForegroundWindow(), window.get());
    EXPECT_EQ(focusMoves(), 1) << testing::PrintToString(FakeCalls());

    // Another window in front, then gone: the focus comes back, and goes into the browser.
    {
        const wil::unique_hwnd other(CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200,
            100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
        ASSERT_EQ(GetForegroundWindow(), other.get());
        FakeCalls().clear();
    }
    ASSERT_EQ(GetForegroundWindow(), window.get());
    EXPECT_EQ(focusMoves(), 1) << testing::PrintToString(FakeCalls());

    g_webviewController.reset();
    EXPECT_EQ(controller.references, 1);
}

TEST_F(MainWindowTest, SizeGivesTheControllerTheClientArea)
{
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{.x = 10, .y = 10, .width = 400, .height = 300});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    FakeController controller;
    g_webviewController = wil::com_ptr<ICoreWebView2Controller>(&controller);

    // wParam and lParam are not looked at: the client rectangle is asked for.
    EXPECT_EQ(MainWndProc(window.get(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(1, 1)), 0);
    RECT client{};
    GetClientRect(window.get(), &client);
    ASSERT_EQ(FakeCalls(), Calls{BoundsCall(client)});

    // A real resize reaches the procedure through the system.
    SetWindowPos(window.get(), nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window.get(), &client);
    ASSERT_FALSE(controller.bounds.empty());
    EXPECT_EQ(BoundsCall(controller.bounds.back()), BoundsCall(client));
    EXPECT_GT(client.right, 400);

    g_webviewController.reset();
    EXPECT_EQ(controller.references, 1);
}

struct DestroyCase {
    const char* name;
    bool hasView;
    INT64 requestToken;
    INT64 titleToken;
    INT64 processFailedToken;
    Calls removals;
};

class Destroy : public MainWindowTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(Destroy, SavesDetachesAndEndsTheLoop)
{
    const DestroyCase& row = GetParam();
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{.x = 60, .y = 70, .width = 480, .height = 360});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    FakeWebView view;
    if (row.hasView) {
        g_webview = wil::com_ptr<ICoreWebView2>(&view);
    }
    g_webResourceRequestedToken.value = row.requestToken;
    g_titleChangedToken.value = row.titleToken;
    g_processFailedToken.value = row.processFailedToken;

    window.reset();

    EXPECT_EQ(FakeCalls(), row.removals);
    if (row.hasView) {
        EXPECT_EQ(g_webResourceRequestedToken.value, 0);
        EXPECT_EQ(g_titleChangedToken.value, 0);
        EXPECT_EQ(g_processFailedToken.value, 0);
    }
    EXPECT_EQ(TakeQuitMessage(), std::optional<WPARAM>{0});
    const auto saved = LoadWindowPlacement();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->x, 60);
    EXPECT_EQ(saved->y, 70);
    EXPECT_EQ(saved->width, 480);
    EXPECT_EQ(saved->height, 360);

    // The references live on until process exit; they are not released here.
    EXPECT_EQ(g_webview.get(), row.hasView ? &view : nullptr);
    g_webview.reset();
    EXPECT_EQ(view.references, 1);
}

INSTANTIATE_TEST_SUITE_P(Handlers, Destroy,
    ::testing::Values(DestroyCase{"RequestTitleAndProcessFailure", true, 11, 22, 33,
                          {L"view.remove_WebResourceRequested(11)", L"view.remove_DocumentTitleChanged(22)",
                              L"view.remove_ProcessFailed(33)"}},
        DestroyCase{"TitleAndProcessFailure", true, 0, 22, 33,
            {L"view.remove_DocumentTitleChanged(22)", L"view.remove_ProcessFailed(33)"}},
        DestroyCase{"NothingRegistered", true, 0, 0, 0, {}}, DestroyCase{"BrowserNeverCameUp", false, 0, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct LogOffCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LRESULT result;
    bool saves;
};

void PrintTo(const LogOffCase& row, std::ostream* out)
{
    *out << row.name;
}

class LogOff : public MainWindowTest, public ::testing::WithParamInterface<LogOffCase> {};

// A log-off saves the placement as WM_DESTROY would, and nothing else: the process is
// ended next, and a log-off called off keeps the window as it was.
TEST_P(LogOff, SavesThePlacementOnlyWhenWindowsLogsOff)
{
    const LogOffCase& row = GetParam();
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{.x = 60, .y = 70, .width = 480, .height = 360});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    FakeWebView view;
    g_webview = wil::com_ptr<ICoreWebView2>(&view);
    g_titleChangedToken.value = 22;

    EXPECT_EQ(MainWndProc(window.get(), row.message, row.wParam, ENDSESSION_LOGOFF), row.result);

    EXPECT_TRUE(FakeCalls().empty());
    EXPECT_EQ(g_titleChangedToken.value, 22);
    EXPECT_EQ(TakeQuitMessage(), std::nullopt);
    EXPECT_TRUE(IsWindow(window.get()));
    if (row.saves) {
        EXPECT_EQ(LoadWindowPlacement(),
            (std::optional<WindowPlacement>{WindowPlacement{.x = 60, .y = 70, .width = 480, .height = 360}}));
    } else {
        EXPECT_EQ(LoadWindowPlacement(), std::nullopt);
    }
    g_titleChangedToken = {};
    g_webview.reset();
    window.reset();
    EXPECT_EQ(view.references, 1);
}

INSTANTIATE_TEST_SUITE_P(Messages, LogOff,
    ::testing::Values(LogOffCase{"EndingSaves", WM_ENDSESSION, TRUE, 0, true},
        LogOffCase{"NotEndingAfterAllDoesNothing", WM_ENDSESSION, FALSE, 0, false},
        LogOffCase{"QueryIsTheDefaultProceduresYes", WM_QUERYENDSESSION, 0, TRUE, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainWindowTest, CloseGoesToTheDefaultProcedureWhichDestroys)
{
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{.x = 10, .y = 10, .width = 400, .height = 300});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    const HWND handle = window.get();

    SendMessageW(handle, WM_CLOSE, 0, 0);

    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(TakeQuitMessage(), std::optional<WPARAM>{0});
    EXPECT_TRUE(LoadWindowPlacement().has_value());
}

} // namespace
