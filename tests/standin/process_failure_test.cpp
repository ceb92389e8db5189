// The ends of the engine's processes, as a crash or a task manager ends them: the
// page's renderer killed raises RENDER_PROCESS_EXITED and Reload brings the page back;
// the browser killed raises BROWSER_PROCESS_EXITED on every view of it, after which the
// views, their controllers and their environment refuse every call, and a new
// environment starts a new browser.
#include <wil/resource.h>
#include <wrl/event.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "engine_processes.h"
#include "loopback_http_server.h"
#include "standin_fixture.h"
#include "test_host.h"

using Microsoft::WRL::Callback;

namespace {

// Kills real engine processes under a view and checks what the host is told and what still works
// afterwards. A loopback server plays the site and numbers its answers in the page title, so a
// test can tell a freshly loaded document from an old one. Failure handlers append to a global
// list that the tests wait on by pumping messages. The fixture empties that list and maps the site
// to the server's port before a test creates its view, and each test takes its baseline counts
// before the action whose effect it waits for.
constexpr wchar_t kSite[] = L"http://pasar.example/";
// The one result expected of every refused call, whether on a view, its controller or the
// environment.
constexpr HRESULT kInvalidState = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// The sender is a plain pointer that holds no reference. It serves only to compare identities and
// must not be called through, as the view may be gone by then.
struct ProcessFailure {
    ICoreWebView2* sender;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

// Each ProcessFailed, in order (a handler captures nothing, so it reports to a global).
std::vector<ProcessFailure> g_failures;

// Each call makes a new handler, but all of them write to the same list; only the recorded sender
// tells apart the views they were added to.
ComPtr<ICoreWebView2ProcessFailedEventHandler> MakeFailureRecorder()
{
    return Callback<ICoreWebView2ProcessFailedEventHandler>(
        [](ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
            EXPECT_EQ(args->get_ProcessFailedKind(&kind), S_OK);
            g_failures.push_back(ProcessFailure{sender, kind});
            return S_OK;
        });
}

// Each answer of the site is a document of its own: its title counts the visits.
std::string CountingSite(const ReceivedRequest& request)
{
    // The count is static, so it runs on across the tests of one process while each test gets a
    // new server. Tests therefore compare with an earlier title or check only the "Visit " prefix,
    // never a fixed number.
    static std::atomic<int> visits{0};
    // Other targets, such as a favicon the browser may ask for by itself, must not raise the
    // count.
    if (request.Target() != "/") {
        return HttpResponse(404, "<title>Not here</title>");
    }
    return HttpResponse(200, "<title>Visit " + std::to_string(++visits) + "</title>");
}

class ProcessFailureTest : public StandInTest {
protected:
    // A skip or failure inside the base SetUp only returns from that function, so the skip has to
    // be asked for here before going on. The server is checked to be listening before its port is
    // used for the mapping.
    void SetUp() override
    {
        StandInTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!RunningUnderWine()) {
            GTEST_SKIP() << "ends the engine's processes with a signal of the host";
        }
        g_failures.clear();
        ASSERT_TRUE(m_site.Listening());
        MapSiteTo(m_site.Port());
    }
    // The recorded senders are dropped before the base class tears down, so none is carried into
    // the next test.
    void TearDown() override
    {
        g_failures.clear();
        StandInTest::TearDown();
    }

    // A view with the failure recorder, on the site; its title once the site is in.
    ComPtr<ICoreWebView2> ViewOnTheSite(std::wstring& title)
    {
        // Returns null when the view can't be created or no title arrives in time, and title is
        // then left unchanged. Callers assert on the view before they use the title.
        ComPtr<ICoreWebView2> view = CreateView();
        if (!view) {
            return view;
        }
        EventRegistrationToken token{};
        EXPECT_EQ(view->add_ProcessFailed(MakeFailureRecorder().Get(), &token), S_OK);
        EXPECT_NE(token.value, 0);
        // The count is taken before Navigate, because titles from earlier pages stay in the log
        // and a plain check for a non-empty log would pass at once.
        const std::size_t before = g_log.titles.size();
        EXPECT_EQ(view->Navigate(kSite), S_OK);
        if (!PumpUntil([&] { return g_log.titles.size() > before; })) {
            ADD_FAILURE() << "the site's title never came";
            return nullptr;
        }
        title = g_log.titles.back();
        return view;
    }

    // Counts requests for the page alone, so that other requests of the browser don't disturb a
    // comparison of before and after.
    std::size_t DocumentRequests() const
    {
        const std::vector<ReceivedRequest> requests = m_site.Requests();
        return static_cast<std::size_t>(std::count_if(
            requests.begin(), requests.end(), [](const ReceivedRequest& request) { return request.Target() == "/"; }));
    }

    LoopbackHttpServer m_site{CountingSite};
};

// The renderer's end is reported once, to the view that lost its page, and the view object stays
// usable. Reload must then fetch the document again: the title has to differ from the first, for
// example "Visit 2" after "Visit 1", and the server must have seen exactly one more request for
// it.
TEST_F(ProcessFailureTest, AKilledRendererIsRenderProcessExitedAndReloadBringsThePageBack)
{
    std::wstring first;
    const ComPtr<ICoreWebView2> view = ViewOnTheSite(first);
    ASSERT_TRUE(view);
    const std::size_t documents = DocumentRequests();

    ASSERT_TRUE(KillBrowserRenderers(UserDataFolder()));
    ASSERT_TRUE(PumpUntil([] { return !g_failures.empty(); })) << "no ProcessFailed";
    ASSERT_EQ(g_failures.size(), 1u);
    EXPECT_EQ(g_failures[0].sender, view.Get());
    EXPECT_EQ(g_failures[0].kind, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    // Only the page's renderer went: the view still answers.
    EXPECT_EQ(DocumentSource(view.Get()), kSite);

    const std::size_t before = g_log.titles.size();
    ASSERT_EQ(view->Reload(), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return g_log.titles.size() > before; })) << "the page never came back";
    EXPECT_NE(g_log.titles.back(), first);
    // rfind with position 0 tests only the start of the string, so this is a starts-with check.
    EXPECT_EQ(g_log.titles.back().rfind(L"Visit ", 0), 0u) << ::testing::PrintToString(g_log.titles.back());
    EXPECT_EQ(DocumentRequests(), documents + 1);
    // Neither the recovery nor the reload may raise a second failure.
    EXPECT_EQ(g_failures.size(), 1u);
}

// Every call of the view and of the controller, with arguments that would be accepted
// while the browser lives.
struct RefusedCall {
    // The name is printed when an expectation fails, as the loop over the table would not
    // otherwise show which entry it was. The call is a plain function pointer, so the lambdas in
    // the table can't capture and get the view and controller as arguments.
    const char* name;
    HRESULT (*call)(ICoreWebView2* view, ICoreWebView2Controller* controller);
};

// Entries run in this order for each view. Those that need an out parameter, a token or a handler
// make it locally and drop it on return, so no entry depends on what another one left behind.
const RefusedCall kRefusedCalls[] = {
    {"get_Settings",
        [](ICoreWebView2* view, ICoreWebView2Controller*) {
            ComPtr<ICoreWebView2Settings> settings;
            return view->get_Settings(&settings);
        }},
    {"get_Source",
        [](ICoreWebView2* view, ICoreWebView2Controller*) {
            wil::unique_cotaskmem_string source;
            return view->get_Source(source.put());
        }},
    {"Navigate", [](ICoreWebView2* view, ICoreWebView2Controller*) { return view->Navigate(kSite); }},
    {"NavigateToString",
        [](ICoreWebView2* view, ICoreWebView2Controller*) { return view->NavigateToString(L"<title>T</title>"); }},
    {"Reload", [](ICoreWebView2* view, ICoreWebView2Controller*) { return view->Reload(); }},
    {"add_ProcessFailed",
        [](ICoreWebView2* view, ICoreWebView2Controller*) {
            EventRegistrationToken token{};
            return view->add_ProcessFailed(MakeFailureRecorder().Get(), &token);
        }},
    {"remove_ProcessFailed",
        [](ICoreWebView2* view, ICoreWebView2Controller*) { return view->remove_ProcessFailed({1}); }},
    {"add_DocumentTitleChanged",
        [](ICoreWebView2* view, ICoreWebView2Controller*) {
            EventRegistrationToken token{};
            return view->add_DocumentTitleChanged(MakeTitleRecorder().Get(), &token);
        }},
    {"remove_DocumentTitleChanged",
        [](ICoreWebView2* view, ICoreWebView2Controller*) { return view->remove_DocumentTitleChanged({1}); }},
    {"get_DocumentTitle",
        [](ICoreWebView2* view, ICoreWebView2Controller*) {
            wil::unique_cotaskmem_string title;
            return view->get_DocumentTitle(title.put());
        }},
    {"AddWebResourceRequestedFilter",
        [](ICoreWebView2* view, ICoreWebView2Controller*) {
            return view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        }},
    {"RemoveWebResourceRequestedFilter",
        [](ICoreWebView2* view, ICoreWebView2Controller*) {
            return view->RemoveWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        }},
    {"add_WebResourceRequested",
        [](ICoreWebView2* view, ICoreWebView2Controller*) {
            EventRegistrationToken token{};
            return view->add_WebResourceRequested(MakeUserAgentRoute().Get(), &token);
        }},
    {"remove_WebResourceRequested",
        [](ICoreWebView2* view, ICoreWebView2Controller*) { return view->remove_WebResourceRequested({1}); }},
    {"controller get_Bounds",
        [](ICoreWebView2*, ICoreWebView2Controller* controller) {
            RECT bounds{};
            return controller->get_Bounds(&bounds);
        }},
    {"controller put_Bounds",
        [](ICoreWebView2*, ICoreWebView2Controller* controller) {
            return controller->put_Bounds({0, 0, 200, 100});
        }},
    {"controller get_CoreWebView2",
        [](ICoreWebView2*, ICoreWebView2Controller* controller) {
            ComPtr<ICoreWebView2> view;
            return controller->get_CoreWebView2(&view);
        }},
    // Last: the others are asked of a controller that has not been closed.
    {"controller Close", [](ICoreWebView2*, ICoreWebView2Controller* controller) { return controller->Close(); }},
};

// Two views share one browser here, so a single kill has to reach both. The second view never
// loads a page, which shows that the event doesn't depend on a navigation. After the events, the
// whole table of calls is tried on each view and its controller, then the environment is asked for
// another controller.
TEST_F(ProcessFailureTest, AKilledBrowserIsBrowserProcessExitedOnEveryViewThenEveryCallIsRefused)
{
    std::wstring title;
    const ComPtr<ICoreWebView2> first = ViewOnTheSite(title);
    ASSERT_TRUE(first);
    // Both are kept in locals because the log holds just the latest controller, which the second
    // request replaces.
    const ComPtr<ICoreWebView2Controller> firstController = g_log.controller;
    const ComPtr<ICoreWebView2Environment> environment = g_log.environment;
    // A second view of the same environment, so of the same browser.
    g_log.controllerCalls = 0;
    ASSERT_EQ(RequestController(environment.Get()), S_OK);
    ASSERT_TRUE(PumpUntil([] { return g_log.controllerCalls > 0; }));
    ASSERT_TRUE(g_log.controller);
    const ComPtr<ICoreWebView2Controller> secondController = g_log.controller;
    ComPtr<ICoreWebView2> second;
    ASSERT_EQ(secondController->get_CoreWebView2(&second), S_OK);
    EventRegistrationToken token{};
    ASSERT_EQ(second->add_ProcessFailed(MakeFailureRecorder().Get(), &token), S_OK);
    ASSERT_TRUE(g_failures.empty());

    ASSERT_TRUE(KillBrowserProcess(UserDataFolder()));
    ASSERT_TRUE(PumpUntil([] { return g_failures.size() >= 2; })) << g_failures.size() << " ProcessFailed";
    // The wait above ends at the second event; pumping on gives a surplus one time to arrive, so
    // that the exact count below means something.
    PumpFor(200);
    ASSERT_EQ(g_failures.size(), 2u);
    for (const ProcessFailure& failure : g_failures) {
        EXPECT_EQ(failure.kind, COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    }
    // Either view may be told first, but each must be told once: two events from the same sender
    // fail this.
    EXPECT_TRUE((g_failures[0].sender == first.Get() && g_failures[1].sender == second.Get())
        || (g_failures[0].sender == second.Get() && g_failures[1].sender == first.Get()));

    for (const auto& [view, controller] : {std::pair{first, firstController}, std::pair{second, secondController}}) {
        for (const RefusedCall& c : kRefusedCalls) {
            EXPECT_EQ(c.call(view.Get(), controller.Get()), kInvalidState) << c.name;
        }
    }
    // The environment's browser has gone with them.
    g_log.controllerCalls = 0;
    // The refusal comes as the return value. The pumping that follows checks that the completion
    // handler isn't called later as well.
    EXPECT_EQ(RequestController(environment.Get()), kInvalidState);
    PumpFor(200);
    EXPECT_EQ(g_log.controllerCalls, 0);
    // The views' windows went with the browser.
    EXPECT_EQ(FindWindowExW(Parent(), nullptr, L"LumoraStandInView", nullptr), nullptr);
}

// Recovery from a dead browser takes a new environment. The test ends the first browser, releases
// everything that belonged to it and builds a view again over the same user data folder. The
// DevTools path read before and after serves as the browser's identity: a different path shows
// that another browser is answering.
TEST_F(ProcessFailureTest, ANewEnvironmentAfterTheBrowserEndedStartsANewBrowser)
{
    std::wstring title;
    ComPtr<ICoreWebView2> first = ViewOnTheSite(title);
    ASSERT_TRUE(first);
    const std::optional<std::wstring> before = BrowserDevToolsPath(UserDataFolder());
    ASSERT_TRUE(before);

    ASSERT_TRUE(KillBrowserProcess(UserDataFolder()));
    ASSERT_TRUE(PumpUntil([] { return !g_failures.empty(); })) << "no ProcessFailed";
    // The host lets go of everything of the dead browser, as the shell does.
    EXPECT_EQ(g_log.controller->Close(), kInvalidState);
    first.Reset();
    // The log holds references to the controller and the environment, so resetting the view alone
    // would keep the old environment alive.
    g_log = HandlerLog{};
    // Emptied so that the old browser's failure isn't mistaken for one of the new browser.
    g_failures.clear();

    const ComPtr<ICoreWebView2> view = ViewOnTheSite(title);
    ASSERT_TRUE(view);
    // Only the prefix is checked, as the number depends on how many visits came before.
    EXPECT_EQ(title.rfind(L"Visit ", 0), 0u) << ::testing::PrintToString(title);
    const std::optional<std::wstring> after = BrowserDevToolsPath(UserDataFolder());
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before) << "the same browser answers";
    EXPECT_EQ(DocumentSource(view.Get()), kSite);
}

} // namespace
