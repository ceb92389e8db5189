#include "app/main_window.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "browser/shell_globals.h"
#include "placement_registry.h"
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
        g_webview.reset();
        g_webviewController.reset();
        g_titleChangedToken = {};
        g_webResourceRequestedToken = {};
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
    ::testing::Values(WindowPlacement{-8, 30, 500, 400}, WindowPlacement{3000, 2000, 640, 480}));

// The work area of the one monitor the table is laid out for.
std::optional<RECT> OnlyWorkArea()
{
    if (GetSystemMetrics(SM_CMONITORS) != 1) {
        return std::nullopt;
    }
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) {
        return std::nullopt;
    }
    return info.rcWork;
}

struct PlacementCase {
    const char* name;
    // The stored placement, placed relative to the work area.
    WindowPlacement (*stored)(const RECT& area);
    bool kept;
};

void PrintTo(const PlacementCase& row, std::ostream* out)
{
    *out << row.name;
}

// A 640 x 480 window of which exactly `width` x `height` lie inside the work area, over
// one of its edges, 100 pixels in from the edges beside it.
enum class Edge { kLeft, kTop, kRight, kBottom };
template <Edge edge, int width, int height>
WindowPlacement OverTheEdge(const RECT& a)
{
    switch (edge) {
    case Edge::kLeft:
        return WindowPlacement{a.left - 640 + width, a.top + 100, 640, height};
    case Edge::kTop:
        return WindowPlacement{a.left + 100, a.top - 480 + height, width, 480};
    case Edge::kRight:
        return WindowPlacement{a.right - width, a.top + 100, 640, height};
    case Edge::kBottom:
        break;
    }
    return WindowPlacement{a.left + 100, a.bottom - height, width, 480};
}

const PlacementCase kPlacements[] = {
    {"InsideTheScreen",
        [](const RECT& a) {
            return WindowPlacement{a.left + 10, a.top + 10, 400, 300};
        },
        true},
    {"OverTheRightAndBottomEdges",
        [](const RECT& a) {
            return WindowPlacement{a.right - 100, a.bottom - 50, 640, 480};
        },
        true},
    {"OverTheLeftAndTopEdges",
        [](const RECT& a) {
            return WindowPlacement{a.left - 600, a.top - 400, 640, 480};
        },
        true},
    {"TheScreensOwnMaximisedRectangle",
        [](const RECT& a) {
            return WindowPlacement{a.left - 4, a.top - 4, a.right - a.left + 8, a.bottom - a.top + 8};
        },
        true},
    {"MaximisedOnAScreenToTheRightThatIsGone",
        [](const RECT& a) {
            return WindowPlacement{a.right - 4, a.top - 4, a.right - a.left + 8, a.bottom - a.top + 8};
        },
        false},
    {"OnePixelInTheBottomRightCorner",
        [](const RECT& a) {
            return WindowPlacement{a.right - 1, a.bottom - 1, 800, 600};
        },
        false},
    {"ThirtyOneSquareOverTheLeftEdge", OverTheEdge<Edge::kLeft, 31, 31>, false},
    {"ThirtyTwoSquareOverTheLeftEdge", OverTheEdge<Edge::kLeft, 32, 32>, true},
    {"ThirtyOneSquareOverTheTopEdge", OverTheEdge<Edge::kTop, 31, 31>, false},
    {"ThirtyTwoSquareOverTheTopEdge", OverTheEdge<Edge::kTop, 32, 32>, true},
    {"ThirtyOneSquareOverTheRightEdge", OverTheEdge<Edge::kRight, 31, 31>, false},
    {"ThirtyTwoSquareOverTheRightEdge", OverTheEdge<Edge::kRight, 32, 32>, true},
    {"ThirtyOneSquareOverTheBottomEdge", OverTheEdge<Edge::kBottom, 31, 31>, false},
    {"ThirtyTwoSquareOverTheBottomEdge", OverTheEdge<Edge::kBottom, 32, 32>, true},
    {"ThirtyTwoWideButThirtyOneHighOverTheRightEdge", OverTheEdge<Edge::kRight, 32, 31>, false},
    {"ThirtyOneWideButThirtyTwoHighOverTheBottomEdge", OverTheEdge<Edge::kBottom, 31, 32>, false},
    {"LargerThanTheScreen",
        [](const RECT& a) {
            return WindowPlacement{a.left - 5000, a.top - 5000, 20000, 20000};
        },
        true},
    {"WidthReachingPastTheLargestCoordinate",
        [](const RECT& a) {
            return WindowPlacement{a.left + 10, a.top + 10, INT_MAX, 300};
        },
        true},
    {"JustRightOfTheScreen",
        [](const RECT& a) {
            return WindowPlacement{a.right, a.top, 640, 480};
        },
        false},
    {"EndingAtTheLeftEdge",
        [](const RECT& a) {
            return WindowPlacement{a.left - 640, a.top, 640, 480};
        },
        false},
    {"JustBelowTheScreen",
        [](const RECT& a) {
            return WindowPlacement{a.left, a.bottom, 640, 480};
        },
        false},
    {"FarOffEveryScreen",
        [](const RECT& a) {
            return WindowPlacement{a.right + 3000, a.bottom + 2000, 640, 480};
        },
        false},
    {"LeftEdgeAtTheLargestCoordinate",
        [](const RECT& a) {
            return WindowPlacement{INT_MAX, a.top, 640, 480};
        },
        false},
    {"TopEdgeAtTheSmallestCoordinate",
        [](const RECT& a) {
            return WindowPlacement{a.left, INT_MIN, 640, 480};
        },
        false},
    {"ZeroWidth",
        [](const RECT& a) {
            return WindowPlacement{a.left + 10, a.top + 10, 0, 300};
        },
        false},
    {"ZeroHeight",
        [](const RECT& a) {
            return WindowPlacement{a.left + 10, a.top + 10, 400, 0};
        },
        false},
    {"NegativeWidth",
        [](const RECT& a) {
            return WindowPlacement{a.left + 500, a.top + 10, -400, 300};
        },
        false},
    {"NegativeHeight",
        [](const RECT& a) {
            return WindowPlacement{a.left + 10, a.top + 400, 400, -300};
        },
        false},
    {"SmallestWidth",
        [](const RECT& a) {
            return WindowPlacement{a.left + 10, a.top + 10, INT_MIN, 300};
        },
        false},
};

class PlacementOnAMonitorCase : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementOnAMonitorCase, KeepsExactlyWhatAWorkAreaShowsAtLeast32By32OfAndDropsTheRest)
{
    const PlacementCase& row = GetParam();
    ASSERT_GT(GetSystemMetrics(SM_CMONITORS), 0) << "no screen: the tests need a display (Xvfb under Wine)";
    const std::optional<RECT> area = OnlyWorkArea();
    if (!area) {
        GTEST_SKIP() << "the table is laid out for exactly one monitor";
    }
    const WindowPlacement stored = row.stored(*area);

    const std::optional<WindowPlacement> used = PlacementOnAMonitor(stored);

    if (row.kept) {
        EXPECT_EQ(used, std::optional<WindowPlacement>{stored});
    } else {
        EXPECT_EQ(used, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, PlacementOnAMonitorCase, ::testing::ValuesIn(kPlacements),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlacementOnAMonitorTest, NothingStoredStaysNothing)
{
    EXPECT_EQ(PlacementOnAMonitor(std::nullopt), std::nullopt);
}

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
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{10, 10, 400, 300});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";

    EXPECT_EQ(MainWndProc(window.get(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(390, 270)), 0);
    EXPECT_TRUE(FakeCalls().empty());
}

TEST_F(MainWindowTest, SizeGivesTheControllerTheClientArea)
{
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{10, 10, 400, 300});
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
    Calls removals;
};

class Destroy : public MainWindowTest, public ::testing::WithParamInterface<DestroyCase> {};

TEST_P(Destroy, SavesDetachesAndEndsTheLoop)
{
    const DestroyCase& row = GetParam();
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{60, 70, 480, 360});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    FakeWebView view;
    if (row.hasView) {
        g_webview = wil::com_ptr<ICoreWebView2>(&view);
    }
    g_webResourceRequestedToken.value = row.requestToken;
    g_titleChangedToken.value = row.titleToken;

    window.reset();

    EXPECT_EQ(FakeCalls(), row.removals);
    if (row.hasView) {
        EXPECT_EQ(g_webResourceRequestedToken.value, 0);
        EXPECT_EQ(g_titleChangedToken.value, 0);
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
    ::testing::Values(DestroyCase{"RequestThenTitle", true, 11, 22,
                          {L"view.remove_WebResourceRequested(11)", L"view.remove_DocumentTitleChanged(22)"}},
        DestroyCase{"OnlyTitle", true, 0, 22, {L"view.remove_DocumentTitleChanged(22)"}},
        DestroyCase{"NothingRegistered", true, 0, 0, {}}, DestroyCase{"BrowserNeverCameUp", false, 0, 0, {}}),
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
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{60, 70, 480, 360});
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
        EXPECT_EQ(LoadWindowPlacement(), (std::optional<WindowPlacement>{WindowPlacement{60, 70, 480, 360}}));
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
    wil::unique_hwnd window = OpenMainWindow(WindowPlacement{10, 10, 400, 300});
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    const HWND handle = window.get();

    SendMessageW(handle, WM_CLOSE, 0, 0);

    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(TakeQuitMessage(), std::optional<WPARAM>{0});
    EXPECT_TRUE(LoadWindowPlacement().has_value());
}

} // namespace
