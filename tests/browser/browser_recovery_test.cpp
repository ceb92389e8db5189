#include "browser/browser_recovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "browser/shell_globals.h"
#include "build_settings.h"
#include "shell_globals_reset.h"
#include "test_window.h"
#include "webview_fakes.h"

namespace {

using Calls = std::vector<std::wstring>;

struct BoundCase {
    const char* name;
    std::vector<ULONGLONG> recreations;
    ULONGLONG now;
    bool allowed;
};

void PrintTo(const BoundCase& row, std::ostream* out)
{
    *out << row.name;
}

constexpr ULONGLONG kNow = 10'000'000;

class RecreationBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(RecreationBound, CountsOnlyTheRecreationsWithinTheWindow)
{
    const BoundCase& row = GetParam();
    EXPECT_EQ(BrowserRecreationAllowed(row.recreations, row.now), row.allowed);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecreationBound,
    ::testing::Values(BoundCase{"None", {}, kNow, true}, BoundCase{"One", {kNow - 1000}, kNow, true},
        BoundCase{"OneShortOfTheBound", {kNow - 2000, kNow - 1000}, kNow, true},
        BoundCase{"TheBound", {kNow - 3000, kNow - 2000, kNow - 1000}, kNow, false},
        BoundCase{"TheBoundAtTheSameTick", {kNow, kNow, kNow}, kNow, false},
        BoundCase{"OldestJustInside", {kNow - kBrowserRecreationWindowMs + 1, kNow - 2000, kNow - 1000}, kNow, false},
        BoundCase{"OldestJustOutside", {kNow - kBrowserRecreationWindowMs, kNow - 2000, kNow - 1000}, kNow, true},
        BoundCase{"AllLongAgo", {100, 200, 300, 400}, kNow, true}),
    [](const auto& info) { return std::string(info.param.name); });

class FakeProcessFailedArgs final : public FakeComObject<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND value) noexcept : kind(value) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override
    {
        *out = kind;
        return S_OK;
    }
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

// The recovery works on the program's globals; each test starts with them empty and a
// real main window in g_hWnd.
class Recovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
        g_hWnd = window.get();
        SetBrowserProcessExitedMessage(kBrowserProcessExitedMessage);
        FakeCalls().clear();
    }
    void TearDown() override
    {
        ResetBrowserGlobals();
        g_hWnd = nullptr;
    }

    // Whether the window's queue holds the recovery's message; takes it out.
    bool TakeRecoveryMessage()
    {
        MSG message{};
        return PeekMessageW(
                   &message, window.get(), kBrowserProcessExitedMessage, kBrowserProcessExitedMessage, PM_REMOVE)
            != FALSE;
    }

    wil::unique_hwnd window = CreateTestWindow(40, 50, 640, 480);
};

struct KindCase {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    Calls calls;
    bool recovers;
};

void PrintTo(const KindCase& row, std::ostream* out)
{
    *out << "kind " << static_cast<int>(row.kind);
}

class ProcessFailedKind : public Recovery, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ProcessFailedKind, ReloadsRecreatesOrLeavesItToTheRuntime)
{
    const KindCase& row = GetParam();
    FakeWebView view;
    g_webview = wil::com_ptr<ICoreWebView2>(&view);
    FakeProcessFailedArgs args(row.kind);

    EXPECT_EQ(OnProcessFailed(&view, &args), S_OK);

    EXPECT_EQ(FakeCalls(), row.calls);
    EXPECT_EQ(TakeRecoveryMessage(), row.recovers);
    // Nothing is released or closed from within the view's own event.
    EXPECT_EQ(g_webview.get(), &view);
    g_webview.reset();
    EXPECT_EQ(view.references, 1);
    EXPECT_EQ(args.references, 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProcessFailedKind,
    ::testing::Values(KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, {}, true},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, {L"view.Reload"}, false},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, {L"view.Reload"}, false},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, {}, false},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED, {}, false},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED, {}, false},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, {}, false},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED, {}, false},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED, {}, false},
        KindCase{COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, {}, false}),
    [](const auto& info) { return "Kind" + std::to_string(static_cast<int>(info.param.kind)); });

// A view that an earlier browser left behind is no longer the shell's.
TEST_F(Recovery, TheEndOfAnotherViewsBrowserRecoversNothing)
{
    FakeWebView current;
    FakeWebView earlier;
    g_webview = wil::com_ptr<ICoreWebView2>(&current);
    FakeProcessFailedArgs args(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);

    EXPECT_EQ(OnProcessFailed(&earlier, &args), S_OK);

    EXPECT_FALSE(TakeRecoveryMessage());
    EXPECT_TRUE(FakeCalls().empty());
}

// With the bound reached: the dead view's handlers go, its controller is closed, both
// references are let go, and no new browser is asked for.
TEST_F(Recovery, BeyondTheBoundTheDeadViewIsClosedAndLeftAlone)
{
    FakeWebView view;
    FakeController controller;
    controller.view = &view;
    g_webviewController = wil::com_ptr<ICoreWebView2Controller>(&controller);
    g_webview = wil::com_ptr<ICoreWebView2>(&view);
    g_webResourceRequestedToken.value = 11;
    g_titleChangedToken.value = 22;
    g_processFailedToken.value = 33;
    g_lastSource = L"about:blank";
    const ULONGLONG now = GetTickCount64();
    g_browserRecreations = {now - 3, now - 2, now - 1};
    const std::vector<ULONGLONG> before = g_browserRecreations;

    RecreateBrowser();

    EXPECT_EQ(FakeCalls(),
        (Calls{L"view.remove_WebResourceRequested(11)", L"view.remove_DocumentTitleChanged(22)",
            L"view.remove_ProcessFailed(33)", L"controller.Close"}));
    EXPECT_FALSE(g_webviewController);
    EXPECT_FALSE(g_webview);
    EXPECT_EQ(g_webResourceRequestedToken.value, 0);
    EXPECT_EQ(g_titleChangedToken.value, 0);
    EXPECT_EQ(g_processFailedToken.value, 0);
    EXPECT_EQ(controller.references, 1);
    EXPECT_EQ(view.references, 1);
    EXPECT_EQ(g_browserRecreations, before);
    // The loading page is no page to come back to: the site's start is.
    EXPECT_EQ(g_lastSource, kStartUrl);

    // A second word of the same end finds nothing more to do.
    FakeCalls().clear();
    RecreateBrowser();
    EXPECT_TRUE(FakeCalls().empty());
}

} // namespace
