#include "browser/bring_up.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "browser/shell_globals.h"
#include "build_settings.h"
#include "identity/missing_value.h"
#include "identity/user_agent.h"
#include "shell_globals_reset.h"
#include "task_memory_spy.h"
#include "test_window.h"
#include "user_agent_layout.h"
#include "webview_fakes.h"
#include "wmi_standin.h"

namespace {

using Calls = std::vector<std::wstring>;

std::wstring Caption(HWND window)
{
    wchar_t text[256] = {};
    GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

std::wstring BoundsCall(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    return L"controller.put_Bounds(" + std::to_wstring(client.left) + L"," + std::to_wstring(client.top) + L","
        + std::to_wstring(client.right) + L"," + std::to_wstring(client.bottom) + L")";
}

// Bring-up works on the program's globals; each test starts with them empty and a real
// main window in g_hWnd.
class BringUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
        g_hWnd = window.get();
        FakeCalls().clear();
    }
    void TearDown() override
    {
        ResetBrowserGlobals();
        g_hWnd = nullptr;
    }

    wil::unique_hwnd window = CreateTestWindow(40, 50, 640, 480);
};

struct CompletionCase {
    const char* name;
    HRESULT errorCode;
    bool hasObject;
};

class EnvironmentThatDoesNotArrive : public BringUp, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(EnvironmentThatDoesNotArrive, RequestsNoController)
{
    FakeEnvironment environment;
    EXPECT_EQ(OnEnvironmentCompleted(GetParam().errorCode, GetParam().hasObject ? &environment : nullptr), S_OK);
    EXPECT_TRUE(FakeCalls().empty());
    EXPECT_EQ(environment.references, 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, EnvironmentThatDoesNotArrive,
    ::testing::Values(CompletionCase{"FailureStatus", E_FAIL, true},
        CompletionCase{"NoRuntimeInstalled", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), false},
        CompletionCase{"NoEnvironment", S_OK, false}),
    [](const auto& info) { return std::string(info.param.name); });

class ControllerThatDoesNotArrive : public BringUp, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(ControllerThatDoesNotArrive, StoresNothing)
{
    FakeController controller;
    EXPECT_EQ(OnControllerCompleted(GetParam().errorCode, GetParam().hasObject ? &controller : nullptr), S_OK);
    EXPECT_TRUE(FakeCalls().empty());
    EXPECT_FALSE(g_webviewController);
    EXPECT_FALSE(g_webview);
    EXPECT_EQ(controller.references, 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, ControllerThatDoesNotArrive,
    ::testing::Values(CompletionCase{"FailureStatus", E_FAIL, true}, CompletionCase{"NoController", S_OK, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BringUp, EnvironmentRequestsAControllerOnTheMainWindow)
{
    FakeEnvironment environment;
    // S_FALSE is a success like S_OK.
    EXPECT_EQ(OnEnvironmentCompleted(S_FALSE, &environment), S_OK);

    EXPECT_EQ(FakeCalls(), Calls{L"environment.CreateCoreWebView2Controller"});
    EXPECT_EQ(environment.parents, std::vector<HWND>{window.get()});
    ASSERT_TRUE(environment.handler);
    // The environment's reference is the only one left: bring-up released its own, and
    // the environment itself was not kept.
    EXPECT_EQ(ReferenceCount(environment.handler.get()), 1u);
    EXPECT_EQ(environment.references, 1);

    wil::com_ptr<IUnknown> unknown;
    EXPECT_EQ(environment.handler->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(environment.handler->QueryInterface(IID_ICoreWebView2Controller, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST_F(BringUp, ControllerWithoutViewIsStoredAndSizedAndNothingElse)
{
    FakeController controller;
    g_userAgent = L"not composed";

    EXPECT_EQ(OnControllerCompleted(S_OK, &controller), S_OK);

    EXPECT_EQ(FakeCalls(), (Calls{L"controller.get_CoreWebView2", BoundsCall(window.get())}));
    EXPECT_EQ(g_webviewController.get(), &controller);
    EXPECT_EQ(controller.references, 2);
    EXPECT_FALSE(g_webview);
    EXPECT_EQ(g_userAgent, L"not composed");
    EXPECT_EQ(g_titleChangedToken.value, 0);
    EXPECT_EQ(Caption(window.get()), kInitialCaption);
}

// From the environment's completion to the first navigation, through the handler objects
// that bring-up hands to the browser.
TEST_F(BringUp, ControllerGivesThePageTheKeyboardWhenTheWindowIsInFront)
{
    // The window took the focus before the view came: the view is given it on arrival.
    ShowWindow(window.get(), SW_SHOW);
    SetForegroundWindow(window.get());
    ASSERT_EQ(GetForegroundWindow(), window.get());
    FakeController controller;
    EXPECT_EQ(OnControllerCompleted(S_OK, &controller), S_OK);
    EXPECT_EQ(
        FakeCalls(), (Calls{L"controller.get_CoreWebView2", BoundsCall(window.get()), L"controller.MoveFocus(0)"}));

    // Behind another window it takes nothing from it.
    const wil::unique_hwnd other = CreateTestWindow(60, 70, 200, 100);
    ShowWindow(other.get(), SW_SHOW);
    SetForegroundWindow(other.get());
    ASSERT_EQ(GetForegroundWindow(), other.get());
    g_webviewController.reset();
    FakeCalls().clear();
    EXPECT_EQ(OnControllerCompleted(S_OK, &controller), S_OK);
    EXPECT_EQ(FakeCalls(), (Calls{L"controller.get_CoreWebView2", BoundsCall(window.get())}));
    g_webviewController.reset();
}

TEST_F(BringUp, ControllerBringsTheViewUpInOrder)
{
    FakeSettings settings;
    FakeWebView view;
    view.settings = &settings;
    FakeController controller;
    controller.view = &view;
    FakeEnvironment environment;
    g_userAgent.clear();

    ASSERT_EQ(OnEnvironmentCompleted(S_OK, &environment), S_OK);
    ASSERT_TRUE(environment.handler);
    FakeCalls().clear();
    EXPECT_EQ(environment.handler->Invoke(S_OK, &controller), S_OK);

    // This test program carries no loading page, so the start URL is loaded directly.
    EXPECT_EQ(FakeCalls(),
        (Calls{L"controller.get_CoreWebView2", BoundsCall(window.get()), L"view.get_Settings",
            L"settings.QueryInterface(Settings2)", L"settings.put_UserAgent(" + g_userAgent + L")",
            L"view.add_DocumentTitleChanged", L"view.add_ProcessFailed",
            L"view.Navigate(" + std::wstring(kStartUrl) + L")"}));
    EXPECT_NE(g_userAgent.find(kProductToken), std::wstring::npos) << g_userAgent;
    EXPECT_NE(g_userAgent.find(kClientToken), std::wstring::npos) << g_userAgent;
    EXPECT_EQ(g_webviewController.get(), &controller);
    EXPECT_EQ(g_webview.get(), &view);
    EXPECT_EQ(controller.references, 2);
    EXPECT_EQ(view.references, 2);
    EXPECT_EQ(settings.references, 1);
    EXPECT_EQ(g_webResourceRequestedToken.value, 0);

    ASSERT_EQ(view.titleHandlers.size(), 1u);
    EXPECT_NE(g_titleChangedToken.value, 0);
    EXPECT_EQ(g_titleChangedToken.value, view.titleHandlers[0].token);
    auto& titleHandler = view.titleHandlers[0].handler;
    EXPECT_EQ(ReferenceCount(titleHandler.Get()), 1u);

    // The registered handler mirrors the title into the caption.
    view.title = L"Lumora";
    EXPECT_EQ(titleHandler->Invoke(&view, nullptr), S_OK);
    EXPECT_EQ(Caption(window.get()), L"Lumora");

    g_webview.reset();
    g_webviewController.reset();
    EXPECT_EQ(view.references, 1);
    EXPECT_EQ(controller.references, 1);
    EXPECT_EQ(controller.closeCalls, 0);
}

// After the browser process ended: the new view gets the user agent composed before, as
// it is, the same handlers, and goes back to the page last shown, whose address the
// title mirroring kept.
TEST_F(BringUp, ARecreatedViewGetsTheSameUserAgentAndGoesBackToTheLastPage)
{
    FakeWebView earlier;
    earlier.title = L"Pasar Jaya";
    earlier.source = L"https://pasar.example/lain";
    ASSERT_EQ(OnDocumentTitleChanged(&earlier, nullptr), S_OK);
    EXPECT_EQ(g_lastSource, L"https://pasar.example/lain");

    FakeSettings settings;
    FakeWebView view;
    view.settings = &settings;
    FakeController controller;
    controller.view = &view;
    g_userAgent = L"Lumora/Composed before";
    FakeCalls().clear();

    ASSERT_EQ(OnControllerCompleted(S_OK, &controller), S_OK);

    EXPECT_FALSE(g_bringUpAwaitsUserAgent);
    EXPECT_EQ(g_userAgent, L"Lumora/Composed before");
    EXPECT_EQ(FakeCalls(),
        (Calls{L"controller.get_CoreWebView2", BoundsCall(window.get()), L"view.get_Settings",
            L"settings.QueryInterface(Settings2)", L"settings.put_UserAgent(Lumora/Composed before)",
            L"view.add_DocumentTitleChanged", L"view.add_ProcessFailed",
            L"view.Navigate(https://pasar.example/lain)"}));
    ASSERT_EQ(view.processFailedHandlers.size(), 1u);
    EXPECT_EQ(g_processFailedToken.value, view.processFailedHandlers[0].token);
    EXPECT_EQ(ReferenceCount(view.processFailedHandlers[0].handler.Get()), 1u);

    g_webview.reset();
    g_webviewController.reset();
}

struct TitleCase {
    const char* name;
    HRESULT result;
    bool handsOutTitle;
    const wchar_t* title;
    const wchar_t* caption;
};

class DocumentTitle : public BringUp, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(DocumentTitle, ReachesTheCaptionAndIsFreed)
{
    const TitleCase& row = GetParam();
    TaskMemorySpy spy;
    const TaskMemorySpyRegistration registration(spy);
    if (!registration.Registered()) {
        GTEST_SKIP() << "CoRegisterMallocSpy is not available, so frees cannot be observed";
    }
    FakeWebView view;
    view.getDocumentTitleResult = row.result;
    view.handsOutTitle = row.handsOutTitle;
    view.title = row.title;

    spy.Arm();
    const HRESULT result = OnDocumentTitleChanged(&view, nullptr);
    const TaskMemorySpy::Observation seen = spy.Disarm();
    const std::set<void*>& allocated = seen.allocated;
    const std::set<void*>& freed = seen.freed;

    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(FakeCalls(), (Calls{L"view.get_DocumentTitle", L"view.get_Source"}));
    EXPECT_EQ(Caption(window.get()), row.caption);
    // The title, when one was handed out, and the page's address.
    EXPECT_EQ(allocated.size(), row.handsOutTitle ? 2u : 1u);
    EXPECT_EQ(freed, allocated);
    EXPECT_EQ(g_lastSource, view.source);
    EXPECT_EQ(view.references, 1);
}

INSTANTIATE_TEST_SUITE_P(Titles, DocumentTitle,
    ::testing::Values(TitleCase{"Title", S_OK, true, L"Pasar \u2014 Beranda", L"Pasar \u2014 Beranda"},
        TitleCase{"EmptyTitle", S_OK, true, L"", L""},
        TitleCase{"FailedCallStillFreesTheTitle", E_FAIL, true, L"stale", L"Tarnholt"},
        TitleCase{"SuccessWithoutTitle", S_OK, false, L"", L"Tarnholt"}),
    [](const auto& info) { return std::string(info.param.name); });

// The controller arrives while the probes' worker is still in WMI, which never answers
// here (the WMI stand-in): bring-up sizes the view and waits.
class BringUpBeforeTheProbes : public BringUp {
protected:
    void SetUp() override
    {
        BringUp::SetUp();
        if (const std::string reason = WhyTheWmiStandinCannotBeRegistered(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        ASSERT_TRUE(m_wmi.Set());
        StartUserAgentProbesForMainWindow(kUserAgentProbesFinishedMessage, kUserAgentWaitTimer);
        ASSERT_TRUE(m_wmi.WaitUntilEntered()) << "the worker never reached the stand-in";

        view.settings = &settings;
        controller.view = &view;
        ASSERT_EQ(OnControllerCompleted(S_OK, &controller), S_OK);
    }
    FakeSettings settings;
    FakeWebView view;
    FakeController controller;

private:
    WedgedWmi m_wmi;
};

// The wait's timer, as the main window's procedure gets it, ends the wait: the user agent
// goes out with "-" for the processor and the model, and the first navigation follows.
TEST_F(BringUpBeforeTheProbes, WaitsForTheTimerAndThenGoesOnWithoutTheirValues)
{
    EXPECT_EQ(FakeCalls(), (Calls{L"controller.get_CoreWebView2", BoundsCall(window.get())}));
    EXPECT_TRUE(g_bringUpAwaitsUserAgent);

    bool timerCame = false;
    const ULONGLONG deadline = GetTickCount64() + 60'000;
    while (!timerCame && GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.hwnd == window.get() && message.message == WM_TIMER && message.wParam == kUserAgentWaitTimer) {
                timerCame = true;
                ResumeBringUp();
            } else {
                DispatchMessageW(&message);
            }
        }
    }
    ASSERT_TRUE(timerCame) << "the wait's timer never fired";
    EXPECT_FALSE(g_bringUpAwaitsUserAgent);
    EXPECT_EQ(FakeCalls(),
        (Calls{L"controller.get_CoreWebView2", BoundsCall(window.get()), L"view.get_Settings",
            L"settings.QueryInterface(Settings2)", L"settings.put_UserAgent(" + g_userAgent + L")",
            L"view.add_DocumentTitleChanged", L"view.add_ProcessFailed",
            L"view.Navigate(" + std::wstring(kStartUrl) + L")"}));
    const std::optional<testing_user_agent::UserAgentFields> fields = testing_user_agent::SplitUserAgent(g_userAgent);
    ASSERT_TRUE(fields) << ::testing::PrintToString(g_userAgent);
    EXPECT_EQ(fields->processor, kMissingValue);
    EXPECT_EQ(fields->model, kMissingValue);

    // A late word from the worker changes nothing.
    FakeCalls().clear();
    ResumeBringUp();
    EXPECT_TRUE(FakeCalls().empty());
}

// Closing the window while bring-up waits: the handlers are detached, and nothing follows.
TEST_F(BringUpBeforeTheProbes, WaitsNoMoreOnceTheWindowGoes)
{
    DetachBrowserHandlers();
    EXPECT_FALSE(g_bringUpAwaitsUserAgent);
    FakeCalls().clear();
    ResumeBringUp();
    EXPECT_TRUE(FakeCalls().empty());
    EXPECT_EQ(g_titleChangedToken.value, 0);
}

} // namespace
