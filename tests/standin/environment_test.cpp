// Bring-up: when and where the handlers run, the faults the runtime can be told to
// show, the view's child window and the event registrations.
#include <wil/resource.h>

#include <array>
#include <thread>

#include "journal_reader.h"
#include "standin_fixture.h"

namespace {

using EnvironmentTest = StandInTest;

TEST_F(EnvironmentTest, HandlersRunLaterFromTheLoopOfTheCreatingThread)
{
    ASSERT_EQ(RequestEnvironment(), S_OK);
    EXPECT_EQ(g_log.environmentCalls, 0) << "invoked inside the creating call";
    ASSERT_TRUE(PumpUntil([] { return g_log.environmentCalls > 0; }));
    ASSERT_EQ(g_log.environmentStatus, S_OK);
    ASSERT_TRUE(g_log.environment);

    ASSERT_EQ(RequestController(g_log.environment.Get()), S_OK);
    EXPECT_EQ(g_log.controllerCalls, 0) << "invoked inside the creating call";
    ASSERT_TRUE(PumpUntil([] { return g_log.controllerCalls > 0; }));
    ASSERT_EQ(g_log.controllerStatus, S_OK);
    ComPtr<ICoreWebView2> view;
    ASSERT_EQ(g_log.controller->get_CoreWebView2(&view), S_OK);
    ASSERT_TRUE(view);

    EventRegistrationToken token{};
    ASSERT_EQ(view->add_DocumentTitleChanged(MakeTitleRecorder().Get(), &token), S_OK);
    ASSERT_EQ(view->NavigateToString(L"<title>Later</title>"), S_OK);
    EXPECT_TRUE(g_log.titles.empty()) << "title event raised inside NavigateToString";
    ASSERT_TRUE(PumpUntil([] { return !g_log.titles.empty(); }));

    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.environmentCalls, 1);
    EXPECT_EQ(g_log.controllerCalls, 1);
    EXPECT_EQ(g_log.titles, std::vector<std::wstring>{L"Later"});
    ASSERT_EQ(g_log.calls.size(), 3u);
    for (const HandlerCall& call : g_log.calls) {
        EXPECT_EQ(call.thread, GetCurrentThreadId());
        EXPECT_TRUE(call.insideDispatch);
    }
}

// The real runtime starts a browser process before the controller arrives; asked to,
// the stand-in takes that long too, and still completes from the creating thread's loop.
TEST_F(EnvironmentTest, ControllerDelayCompletesFromTheLoopThatLongAfterTheRequest)
{
    constexpr DWORD kDelayMs = 300;
    SetVariable(L"WEBVIEW_STANDIN_CONTROLLER_DELAY_MS", std::to_wstring(kDelayMs));
    const std::wstring journal = UseNewJournal();
    ASSERT_EQ(RequestEnvironment(), S_OK);
    ASSERT_TRUE(PumpUntil([] { return g_log.environmentCalls > 0; }));
    ASSERT_EQ(g_log.environmentStatus, S_OK);

    ASSERT_EQ(RequestController(g_log.environment.Get()), S_OK);
    PumpFor(kDelayMs / 3);
    EXPECT_EQ(g_log.controllerCalls, 0) << "completed before its delay";
    ASSERT_TRUE(PumpUntil([] { return g_log.controllerCalls > 0; }));
    ASSERT_EQ(g_log.controllerStatus, S_OK);
    ASSERT_TRUE(g_log.controller);

    const Journal events = ReadJournal(journal);
    const std::optional<size_t> requested = events.Find("controller.create");
    const std::optional<size_t> completed = events.Find("controller.completed");
    ASSERT_TRUE(requested && completed);
    EXPECT_GE(events.events[*completed].tUs - events.events[*requested].tUs, std::int64_t{kDelayMs} * 1000);
    ASSERT_EQ(g_log.calls.size(), 2u);
    EXPECT_EQ(g_log.calls[1].thread, GetCurrentThreadId());
    EXPECT_TRUE(g_log.calls[1].insideDispatch);
}

struct ApartmentCase {
    const char* name;
    std::optional<DWORD> init; // CoInitializeEx model, or none for a thread without COM
    HRESULT expected;
};

// The creating call itself succeeds; the runtime reports the apartment through the
// handler, from the loop of the creating thread.
TEST_F(EnvironmentTest, EnvironmentNeedsASingleThreadedApartment)
{
    const ApartmentCase cases[] = {
        {"no COM", std::nullopt, CO_E_NOTINITIALIZED},
        {"multithreaded", COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
        {"single-threaded", COINIT_APARTMENTTHREADED, S_OK},
    };
    for (const ApartmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_log = HandlerLog{};
        HRESULT requested = E_PENDING;
        bool invoked = false;
        std::thread([&] {
            const bool joined = c.init && SUCCEEDED(CoInitializeEx(nullptr, *c.init));
            requested = RequestEnvironment();
            const bool insideCall = g_log.environmentCalls > 0;
            invoked = PumpUntil([] { return g_log.environmentCalls > 0; }) && !insideCall;
            g_log.environment.Reset();
            if (joined) {
                CoUninitialize();
            }
        }).join();
        EXPECT_EQ(requested, S_OK);
        EXPECT_TRUE(invoked);
        EXPECT_EQ(g_log.environmentStatus, c.expected);
        EXPECT_EQ(g_log.environmentCalls, 1);
    }
}

struct FaultCase {
    const char* name;
    const wchar_t* faults;
    HRESULT environment;
    HRESULT controller;
    bool view;
    HRESULT settings;
    HRESULT settings2;
    HRESULT putUserAgent;
};

// A step that a fault cuts short is not reached: later expectations are unused.
const FaultCase kFaultCases[] = {
    {"none", L"", S_OK, S_OK, true, S_OK, S_OK, S_OK},
    {"environment", L"environment", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), {}, {}, {}, {}, {}},
    {"controller", L"controller", S_OK, E_FAIL, {}, {}, {}, {}},
    {"no_view", L"no-view", S_OK, S_OK, false, {}, {}, {}},
    {"settings", L"settings", S_OK, S_OK, true, E_FAIL, {}, {}},
    {"no_settings2", L"no-settings2", S_OK, S_OK, true, S_OK, E_NOINTERFACE, {}},
    {"reject_user_agent", L"reject-user-agent", S_OK, S_OK, true, S_OK, S_OK, E_ACCESSDENIED},
    {"two_at_once", L" no-view , controller ", S_OK, E_FAIL, {}, {}, {}, {}},
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class FaultTest : public StandInTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, BringUpShowsTheFault)
{
    const FaultCase& c = GetParam();
    SetVariable(L"WEBVIEW_STANDIN_FAULTS", c.faults);

    ASSERT_EQ(RequestEnvironment(), S_OK);
    ASSERT_TRUE(PumpUntil([] { return g_log.environmentCalls > 0; }));
    ASSERT_EQ(g_log.environmentStatus, c.environment);
    if (FAILED(c.environment)) {
        EXPECT_FALSE(g_log.environment);
        return;
    }
    ASSERT_TRUE(g_log.environment);

    ASSERT_EQ(RequestController(g_log.environment.Get()), S_OK);
    ASSERT_TRUE(PumpUntil([] { return g_log.controllerCalls > 0; }));
    ASSERT_EQ(g_log.controllerStatus, c.controller);
    if (FAILED(c.controller)) {
        EXPECT_FALSE(g_log.controller);
        EXPECT_EQ(FindWindowExW(Parent(), nullptr, L"LumoraStandInView", nullptr), nullptr);
        return;
    }
    ASSERT_TRUE(g_log.controller);

    ICoreWebView2* rawView = reinterpret_cast<ICoreWebView2*>(0xdeadbeef);
    ASSERT_EQ(g_log.controller->get_CoreWebView2(&rawView), S_OK);
    const ComPtr<ICoreWebView2> view = AdoptComPtr(rawView);
    ASSERT_EQ(view != nullptr, c.view);
    if (!c.view) {
        return;
    }

    ICoreWebView2Settings* rawSettings = reinterpret_cast<ICoreWebView2Settings*>(0xdeadbeef);
    ASSERT_EQ(view->get_Settings(&rawSettings), c.settings);
    const ComPtr<ICoreWebView2Settings> settings = AdoptComPtr(rawSettings);
    if (FAILED(c.settings)) {
        EXPECT_FALSE(settings);
        return;
    }
    ASSERT_TRUE(settings);

    ComPtr<ICoreWebView2Settings> plain;
    EXPECT_EQ(settings->QueryInterface(IID_ICoreWebView2Settings, &plain), S_OK);
    void* settings2Object = reinterpret_cast<void*>(0xdeadbeef);
    ASSERT_EQ(settings->QueryInterface(IID_ICoreWebView2Settings2, &settings2Object), c.settings2);
    const ComPtr<ICoreWebView2Settings2> settings2 = AdoptComPtr(static_cast<ICoreWebView2Settings2*>(settings2Object));
    if (FAILED(c.settings2)) {
        EXPECT_FALSE(settings2);
        return;
    }

    wil::unique_cotaskmem_string before;
    ASSERT_EQ(settings2->get_UserAgent(before.put()), S_OK);
    ASSERT_EQ(settings2->put_UserAgent(L"Lumora/Fault 1.0"), c.putUserAgent);
    wil::unique_cotaskmem_string after;
    ASSERT_EQ(settings2->get_UserAgent(after.put()), S_OK);
    EXPECT_STREQ(after.get(), SUCCEEDED(c.putUserAgent) ? L"Lumora/Fault 1.0" : before.get());
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kFaultCases),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(EnvironmentTest, BoundsMoveTheViewWindowExactly)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    const HWND child = FindWindowExW(Parent(), nullptr, L"LumoraStandInView", nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), Parent());
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);

    const RECT cases[] = {
        {0, 0, 624, 441},
        {10, 20, 310, 220},
        {-15, -5, 100, 60},
        {50, 40, 50, 40},
    };
    for (const RECT& bounds : cases) {
        SCOPED_TRACE(
            testing::Message() << bounds.left << "," << bounds.top << "," << bounds.right << "," << bounds.bottom);
        ASSERT_EQ(g_log.controller->put_Bounds(bounds), S_OK);
        RECT placed{};
        ASSERT_TRUE(GetWindowRect(child, &placed));
        MapWindowPoints(HWND_DESKTOP, Parent(), reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(placed.left, bounds.left);
        EXPECT_EQ(placed.top, bounds.top);
        EXPECT_EQ(placed.right, bounds.right);
        EXPECT_EQ(placed.bottom, bounds.bottom);
        RECT reported{};
        ASSERT_EQ(g_log.controller->get_Bounds(&reported), S_OK);
        EXPECT_TRUE(EqualRect(&reported, &bounds));
    }
}

TEST_F(EnvironmentTest, ViewWindowPaintsBlackTextOnWhite)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(LoadHtml(view.Get(), L"<title>WWWWWWWWWWWWWWWW</title>"));
    const HWND child = FindWindowExW(Parent(), nullptr, L"LumoraStandInView", nullptr);
    ASSERT_NE(child, nullptr);
    ShowWindow(Parent(), SW_SHOW);
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    PumpFor(100);

    const HDC dc = GetDC(child);
    ASSERT_NE(dc, nullptr);
    int white = 0;
    int black = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            const COLORREF pixel = GetPixel(dc, x, y);
            white += pixel == RGB(255, 255, 255);
            black += pixel == RGB(0, 0, 0);
        }
    }
    ReleaseDC(child, dc);
    if (white == 0 && black == 0) {
        GTEST_SKIP() << "the display gives no pixels of the window back";
    }
    EXPECT_GT(white, 200 * 40 / 2);
    EXPECT_GT(black, 20);
}

TEST_F(EnvironmentTest, RegistrationTokensAreDistinctAndRemovalIsSafe)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    std::array<EventRegistrationToken, 3> tokens{};
    ASSERT_EQ(view->add_DocumentTitleChanged(MakeTitleRecorder().Get(), &tokens[0]), S_OK);
    ASSERT_EQ(view->add_DocumentTitleChanged(MakeTitleRecorder().Get(), &tokens[1]), S_OK);
    ASSERT_EQ(view->add_WebResourceRequested(MakeUserAgentRoute().Get(), &tokens[2]), S_OK);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_NE(tokens[i].value, 0);
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(tokens[i].value, tokens[j].value);
        }
    }

    // The fixture's recorder plus the two added: each title arrives three times.
    ASSERT_TRUE(LoadHtml(view.Get(), L"<title>Three</title>"));
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.titles.size(), 3u);

    const auto harmless = [](HRESULT hr) { return hr == S_OK || hr == E_INVALIDARG; };
    EXPECT_EQ(view->remove_DocumentTitleChanged(tokens[0]), S_OK);
    EXPECT_TRUE(harmless(view->remove_DocumentTitleChanged(tokens[0])));
    EXPECT_TRUE(harmless(view->remove_DocumentTitleChanged(tokens[2])));
    EXPECT_TRUE(harmless(view->remove_WebResourceRequested(EventRegistrationToken{987654321})));
    EXPECT_TRUE(harmless(view->remove_DocumentTitleChanged(EventRegistrationToken{0})));

    g_log.titles.clear();
    ASSERT_TRUE(LoadHtml(view.Get(), L"<title>Two</title>"));
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.titles, (std::vector<std::wstring>{L"Two", L"Two"}));
    EXPECT_EQ(view->remove_WebResourceRequested(tokens[2]), S_OK);
}

} // namespace
