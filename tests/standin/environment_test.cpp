// Bring-up: when and where the handlers run, the faults the runtime can be told to
// show, the view's child window and the event registrations.
#include <winsock2.h>

#include <wil/resource.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

#include "journal_reader.h"
#include "standin_fixture.h"
#include "text/win32_strings.h"

namespace {

using EnvironmentTest = StandInTest;

// Makes the environment, the controller and the registration by hand instead of through
// CreateView, so that the state can be checked right after each call and again after the loop has
// run.
TEST_F(EnvironmentTest, HandlersRunLaterFromTheLoopOfTheCreatingThread)
{
    ASSERT_EQ(RequestEnvironment(), S_OK);
    // Read before any message is pumped: a handler that ran within the call would already have
    // counted.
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
    // Registered before the navigation starts, so the document's title cannot be set before there
    // is someone to hear of it.
    ASSERT_EQ(view->add_DocumentTitleChanged(MakeTitleRecorder().Get(), &token), S_OK);
    ASSERT_EQ(view->NavigateToString(L"<title>Later</title>"), S_OK);
    EXPECT_TRUE(g_log.titles.empty()) << "title event raised inside NavigateToString";
    ASSERT_TRUE(PumpUntil([] { return !g_log.titles.empty(); }));

    // Lets a surplus invocation arrive before the counts are compared; the waits above stop at the
    // first one.
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.environmentCalls, 1);
    EXPECT_EQ(g_log.controllerCalls, 1);
    EXPECT_EQ(g_log.titles, std::vector<std::wstring>{L"Later"});
    // One call each for the environment, the controller and the title.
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
    // Runs the loop for 100 ms of the 300, so a completion posted too early would be delivered and
    // seen here.
    PumpFor(kDelayMs / 3);
    EXPECT_EQ(g_log.controllerCalls, 0) << "completed before its delay";
    ASSERT_TRUE(PumpUntil([] { return g_log.controllerCalls > 0; }));
    ASSERT_EQ(g_log.controllerStatus, S_OK);
    ASSERT_TRUE(g_log.controller);

    // The delay is measured between two journal entries, not by the test's clock, so time spent in
    // the pump does not count towards it.
    const Journal events = ReadJournal(journal);
    const std::optional<size_t> requested = events.Find("controller.create");
    const std::optional<size_t> completed = events.Find("controller.completed");
    ASSERT_TRUE(requested && completed);
    // tUs is in microseconds: 300 ms must show as at least 300000. There is no upper bound, since
    // a busy machine may complete later.
    EXPECT_GE(events.events[*completed].tUs - events.events[*requested].tUs, std::int64_t{kDelayMs} * 1000);
    // The environment's call comes first, so index 1 is the controller's.
    ASSERT_EQ(g_log.calls.size(), 2u);
    EXPECT_EQ(g_log.calls[1].thread, GetCurrentThreadId());
    EXPECT_TRUE(g_log.calls[1].insideDispatch);
}

// One way for a thread to stand towards COM, with the status the handler must then receive.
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
        // Reset before the thread starts and read after it is joined, so the two threads do not
        // use the log at the same time.
        g_log = HandlerLog{};
        // A value that no case expects, so a thread that did not get as far as the request cannot
        // pass for a success.
        HRESULT requested = E_PENDING;
        bool invoked = false;
        // Each case gets a new thread, because a thread that has joined one apartment model cannot
        // switch to the other while it is in it, and the test's own thread must keep its own.
        std::thread([&] {
            const bool joined = c.init && SUCCEEDED(CoInitializeEx(nullptr, *c.init));
            requested = RequestEnvironment();
            // Noted before pumping, since afterwards a call made inside the request looks the same
            // as one made from the loop.
            const bool insideCall = g_log.environmentCalls > 0;
            invoked = PumpUntil([] { return g_log.environmentCalls > 0; }) && !insideCall;
            // Released on the thread that made the request and before CoUninitialize, because COM
            // objects must not outlive the apartment they are used in.
            g_log.environment.Reset();
            // CoUninitialize has to balance a successful CoInitializeEx; the case without COM made
            // no such call.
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

// The results stand in the order in which bring-up reaches them. Fields that a row leaves out
// become S_OK or false through their braces.
struct FaultCase {
    const char* name;
    const wchar_t* faults;
    HRESULT environment{};
    HRESULT controller{};
    bool view{};
    HRESULT settings{};
    HRESULT settings2{};
    HRESULT putUserAgent{};
};

// A step that a fault cuts short is not reached: later expectations are unused.
const FaultCase kFaultCases[] = {
    {.name = "none",
        .faults = L"",
        .environment = S_OK,
        .controller = S_OK,
        .view = true,
        .settings = S_OK,
        .settings2 = S_OK,
        .putUserAgent = S_OK},
    {.name = "environment", .faults = L"environment", .environment = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
    {.name = "controller", .faults = L"controller", .environment = S_OK, .controller = E_FAIL},
    {.name = "no_view", .faults = L"no-view", .environment = S_OK, .controller = S_OK, .view = false},
    {.name = "settings",
        .faults = L"settings",
        .environment = S_OK,
        .controller = S_OK,
        .view = true,
        .settings = E_FAIL},
    {.name = "no_settings2",
        .faults = L"no-settings2",
        .environment = S_OK,
        .controller = S_OK,
        .view = true,
        .settings = S_OK,
        .settings2 = E_NOINTERFACE},
    {.name = "reject_user_agent",
        .faults = L"reject-user-agent",
        .environment = S_OK,
        .controller = S_OK,
        .view = true,
        .settings = S_OK,
        .settings2 = S_OK,
        .putUserAgent = E_ACCESSDENIED},
    {.name = "two_at_once", .faults = L" no-view , controller ", .environment = S_OK, .controller = E_FAIL},
};

// GoogleTest finds this by argument-dependent lookup and prints the case by name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

// StandInTest is an ordinary fixture, so the parameter has to come in through WithParamInterface.
class FaultTest : public StandInTest, public ::testing::WithParamInterface<FaultCase> {};

// Walks the bring-up one step at a time and leaves at the first step where the row expects a
// failure or no view. At that step it also checks that no object was handed out.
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
        // A controller that fails must not leave its child window behind in the parent.
        EXPECT_EQ(FindWindowExW(Parent(), nullptr, L"LumoraStandInView", nullptr), nullptr);
        return;
    }
    ASSERT_TRUE(g_log.controller);

    // Filled with a bogus address so that the call has to write the out-parameter. In the no_view
    // row it returns S_OK with a null view; a pointer that started as null could not tell this
    // from an untouched one.
    ICoreWebView2* rawView = reinterpret_cast<ICoreWebView2*>(0xdeadbeef);
    ASSERT_EQ(g_log.controller->get_CoreWebView2(&rawView), S_OK);
    const ComPtr<ICoreWebView2> view = AdoptComPtr(rawView);
    ASSERT_EQ(view != nullptr, c.view);
    if (!c.view) {
        return;
    }

    ICoreWebView2Settings* rawSettings = reinterpret_cast<ICoreWebView2Settings*>(0xdeadbeef);
    // On failure the pointer must have been set to null too, or the check below would find the
    // bogus address.
    ASSERT_EQ(view->get_Settings(&rawSettings), c.settings);
    const ComPtr<ICoreWebView2Settings> settings = AdoptComPtr(rawSettings);
    if (FAILED(c.settings)) {
        EXPECT_FALSE(settings);
        return;
    }
    ASSERT_TRUE(settings);

    ComPtr<ICoreWebView2Settings> plain;
    // The basic interface must answer in the no_settings2 row as well; the newer one alone is
    // withheld.
    EXPECT_EQ(settings->QueryInterface(IID_ICoreWebView2Settings, &plain), S_OK);
    void* settings2Object = reinterpret_cast<void*>(0xdeadbeef);
    // COM requires QueryInterface to null its out-parameter when it refuses an interface, hence
    // the bogus start value again.
    ASSERT_EQ(settings->QueryInterface(IID_ICoreWebView2Settings2, &settings2Object), c.settings2);
    const ComPtr<ICoreWebView2Settings2> settings2 = AdoptComPtr(static_cast<ICoreWebView2Settings2*>(settings2Object));
    if (FAILED(c.settings2)) {
        EXPECT_FALSE(settings2);
        return;
    }

    // Kept to compare with: a refused put_UserAgent must leave the earlier text in force, while an
    // accepted one replaces it.
    wil::unique_cotaskmem_string before;
    ASSERT_EQ(settings2->get_UserAgent(before.put()), S_OK);
    ASSERT_EQ(settings2->put_UserAgent(L"Lumora/Fault 1.0"), c.putUserAgent);
    wil::unique_cotaskmem_string after;
    ASSERT_EQ(settings2->get_UserAgent(after.put()), S_OK);
    EXPECT_STREQ(after.get(), SUCCEEDED(c.putUserAgent) ? L"Lumora/Fault 1.0" : before.get());
}

// GoogleTest allows letters, digits and underscores in these names, which is why a row is named
// no_view while its fault is spelled no-view.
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
    // Comparing with the whole mask asks for both bits; a plain non-zero test would accept a child
    // that is hidden.
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), WS_CHILD | WS_VISIBLE);

    // Beside a plain rectangle there is one away from the origin, one that starts outside the
    // parent at negative coordinates, and one with no area, whose position must still be kept.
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
        // GetWindowRect answers in screen coordinates, while the bounds are relative to the
        // parent's client area. The RECT is converted as two points, its top-left and bottom-right
        // corners.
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

TEST_F(EnvironmentTest, BoundsSizeTheEnginesViewport)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    // The title is rewritten in the resize handler alone, so a size appearing there proves that
    // the engine was told of the change.
    ASSERT_TRUE(LoadHtml(view.Get(),
        L"<title>unsized</title><script>const show = () => document.title = innerWidth + 'x' + innerHeight;"
        L"addEventListener('resize', show);</script>"));
    // The second rectangle is moved from the origin: 410 - 10 by 320 - 20 is 400x300. Passing on
    // right and bottom as the size would give 410x320. Neighbouring rows differ in size, so each
    // one causes a resize.
    const std::pair<RECT, const wchar_t*> cases[] = {
        {{0, 0, 300, 200}, L"300x200"},
        {{10, 20, 410, 320}, L"400x300"},
        {{0, 0, 624, 441}, L"624x441"},
    };
    for (const auto& [bounds, viewport] : cases) {
        SCOPED_TRACE(testing::Message() << bounds.right - bounds.left << "x" << bounds.bottom - bounds.top);
        ASSERT_EQ(g_log.controller->put_Bounds(bounds), S_OK);
        EXPECT_TRUE(WaitForTitle(view.Get(), viewport)) << testing::PrintToString(DocumentTitle(view.Get()));
    }
}

TEST_F(EnvironmentTest, ViewWindowPaintsTheEnginesPixels)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    const HWND child = FindWindowExW(Parent(), nullptr, L"LumoraStandInView", nullptr);
    ASSERT_NE(child, nullptr);
    ShowWindow(Parent(), SW_SHOW);
    // A corner that keeps changing keeps the engine sending frames, so that one frame the
    // screencast passes over on a loaded machine is followed by others.
    ASSERT_TRUE(LoadHtml(view.Get(),
        L"<title>green</title><style>@keyframes blink { to { opacity: 0 } }</style>"
        L"<body style='margin:0; background:#33aa77'><div style='position:fixed; right:0; bottom:0; width:4px;"
        L" height:4px; background:#000; animation:blink 0.2s infinite alternate'></div></body>"));

    // The window paints into a bitmap of the test's own, so that windows of tests
    // running beside it on the display cannot cover what it shows.
    constexpr COLORREF kPageColour = RGB(0x33, 0xAA, 0x77);
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    // Made from the screen's context, because a new memory context holds a one-pixel monochrome
    // bitmap, and one compatible with that could not store the page's colour.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(bitmap, nullptr);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    // SendMessageW returns after the window has drawn into the bitmap, so the pixel read next
    // belongs to this drawing. The point (40, 30) lies within the 200 by 100 bitmap.
    const auto pixel = [&] {
        SendMessageW(child, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        return GetPixel(memory, 40, 30);
    };
    // The engine's frames arrive when it has painted: the page's colour is the sentinel.
    const bool painted = PumpUntil([&] { return pixel() == kPageColour; });
    // Read once more while the bitmap is still selected, so that a failure can show the colour
    // that was there instead.
    const COLORREF last = pixel();
    // A bitmap cannot be deleted properly while it is selected into a context, so the earlier one
    // goes back first. The cleanup stands before the check, so it runs whatever the result.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    EXPECT_TRUE(painted) << std::hex << last;
}

TEST_F(EnvironmentTest, RegistrationTokensAreDistinctAndRemovalIsSafe)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    std::array<EventRegistrationToken, 3> tokens{};
    ASSERT_EQ(view->add_DocumentTitleChanged(MakeTitleRecorder().Get(), &tokens[0]), S_OK);
    ASSERT_EQ(view->add_DocumentTitleChanged(MakeTitleRecorder().Get(), &tokens[1]), S_OK);
    // A registration for another event: its token must differ from the title tokens as well, which
    // the removal below depends on.
    ASSERT_EQ(view->add_WebResourceRequested(MakeUserAgentRoute().Get(), &tokens[2]), S_OK);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_NE(tokens[i].value, 0);
        // Compares each token with those before it, which covers the three pairs (1,0), (2,0) and
        // (2,1).
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(tokens[i].value, tokens[j].value);
        }
    }

    // The fixture's recorder plus the two added: each title arrives three times.
    ASSERT_TRUE(LoadHtml(view.Get(), L"<title>Three</title>"));
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.titles.size(), 3u);

    // Removing something that is not registered may be accepted or refused as a bad argument;
    // other results count as failures.
    const auto harmless = [](HRESULT hr) { return hr == S_OK || hr == E_INVALIDARG; };
    EXPECT_EQ(view->remove_DocumentTitleChanged(tokens[0]), S_OK);
    EXPECT_TRUE(harmless(view->remove_DocumentTitleChanged(tokens[0])));
    // This token belongs to the other event. Removing it here must leave that registration alone,
    // and the S_OK expected at the end of the test confirms it.
    EXPECT_TRUE(harmless(view->remove_DocumentTitleChanged(tokens[2])));
    EXPECT_TRUE(harmless(view->remove_WebResourceRequested(EventRegistrationToken{987654321})));
    EXPECT_TRUE(harmless(view->remove_DocumentTitleChanged(EventRegistrationToken{0})));

    // Emptied so that the next load is counted alone. Two recorders remain: the fixture's and the
    // one behind tokens[1].
    g_log.titles.clear();
    ASSERT_TRUE(LoadHtml(view.Get(), L"<title>Two</title>"));
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.titles, (std::vector<std::wstring>{L"Two", L"Two"}));
    EXPECT_EQ(view->remove_WebResourceRequested(tokens[2]), S_OK);
}

} // namespace

namespace {

// Tells whether something listens on the loopback port by connecting to it once. A failure to
// start Winsock or to get a socket also reads as false.
bool PortAccepts(unsigned port)
{
    WSADATA data{};
    // Winsock counts its startups, so each probe starts and ends its own use and needs no setup
    // from the caller.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return false;
    }
    const SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // connect is skipped when there is no socket; otherwise it blocks until the connection is made
    // or refused.
    const bool accepted
        = probe != INVALID_SOCKET && connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (probe != INVALID_SOCKET) {
        closesocket(probe);
    }
    // Comes after closesocket, which needs Winsock to be still running.
    WSACleanup();
    return accepted;
}

// The browser's DevTools port, from its user-data folder; 0 when there is none.
unsigned DevToolsPort(const std::wstring& folder)
{
    std::ifstream file(std::filesystem::path(folder) / "DevToolsActivePort");
    unsigned port = 0;
    // With no file the stream has already failed and port keeps its 0; text that is not a number
    // also gives 0. Reading stops at the end of the first number.
    file >> port;
    return port;
}

using UserDataTest = StandInTest;

// The place from which the runtime has to take its folder: the argument, the environment variable,
// or the path of the executable when neither names one.
enum class FolderSource { Given, Variable, ExeFolder };

TEST_F(UserDataTest, BrowserRunsOnTheUserDataFolderAndEndsWithTheLastReference)
{
    const std::wstring exe = ModulePath();
    const std::pair<const char*, FolderSource> cases[] = {
        {"given", FolderSource::Given},
        {"WEBVIEW2_USER_DATA_FOLDER", FolderSource::Variable},
        {"beside the exe", FolderSource::ExeFolder},
    };
    for (const auto& [name, source] : cases) {
        SCOPED_TRACE(name);
        g_log = HandlerLog{};
        // Ends in two further levels, so the browser can start there only if the path has been
        // created as a whole.
        const std::wstring given = NewFolder(L"given") + L"\\nested\\profile";
        // Stands as it is for the Variable case; the other two replace it below.
        std::wstring expected = UserDataFolder();
        if (source == FolderSource::Given) {
            expected = given;
        } else if (source == FolderSource::ExeFolder) {
            SetVariable(L"WEBVIEW2_USER_DATA_FOLDER", L"");
            // The suffix goes after the full file name, so test.exe leads to test.exe.WebView2 in
            // the same folder.
            expected = exe + L".WebView2";
        }
        // In the Given case the variable still names the fixture's folder, so finding the browser
        // on the given one shows that the argument takes precedence.
        ASSERT_EQ(RequestEnvironment(source == FolderSource::Given ? given.c_str() : nullptr), S_OK);
        ASSERT_TRUE(PumpUntil([] { return g_log.environmentCalls > 0; }, 40000));
        ASSERT_EQ(g_log.environmentStatus, S_OK);
        const unsigned port = DevToolsPort(expected);
        ASSERT_NE(port, 0u) << "no browser on the folder";
        // The port file alone could be left from a browser that has ended, so the port must also
        // answer.
        EXPECT_TRUE(PortAccepts(port));

        // Replacing the log drops the environment it holds. No controller was made in this test,
        // so nothing else here keeps the browser running.
        g_log = HandlerLog{};
        // The browser ends in its own time, so its port is tried again until it no longer answers.
        EXPECT_TRUE(PumpUntil([port] { return !PortAccepts(port); })) << "the browser outlived its environment";
        // Puts back what the ExeFolder case changed, so that the variable does not depend on which
        // cases have run.
        SetVariable(L"WEBVIEW2_USER_DATA_FOLDER", UserDataFolder());
    }
}

TEST_F(UserDataTest, FolderThatCannotBeCreatedIsAccessDenied)
{
    // A file where a folder on the way should be.
    const std::wstring blocker = NewFolder(L"blocker");
    // CREATE_NEW fails if something already has this name, so the blocker is surely a plain file
    // made here.
    const HANDLE file
        = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Closed before the requests, so they meet a file in the way and not a sharing conflict with
    // an open handle.
    CloseHandle(file);
    const std::wstring folder = blocker + L"\\profile";
    // The flag tells whether the bad folder comes as the argument or through the variable. When it
    // is the argument, the variable holds a usable folder, which the runtime must not fall back
    // on.
    const std::pair<const char*, bool> cases[] = {{"given", true}, {"WEBVIEW2_USER_DATA_FOLDER", false}};
    for (const auto& [name, given] : cases) {
        SCOPED_TRACE(name);
        g_log = HandlerLog{};
        SetVariable(L"WEBVIEW2_USER_DATA_FOLDER", given ? UserDataFolder() : folder);
        // The request itself succeeds even though the folder is unusable; the refusal arrives
        // later through the handler, with no environment.
        ASSERT_EQ(RequestEnvironment(given ? folder.c_str() : nullptr), S_OK);
        EXPECT_EQ(g_log.environmentCalls, 0) << "invoked inside the creating call";
        ASSERT_TRUE(PumpUntil([] { return g_log.environmentCalls > 0; }));
        EXPECT_EQ(g_log.environmentStatus, E_ACCESSDENIED);
        EXPECT_FALSE(g_log.environment);
        // The log was reset for this case, so a single entry means that the failure was reported
        // once.
        ASSERT_EQ(g_log.calls.size(), 1u);
        EXPECT_TRUE(g_log.calls[0].insideDispatch);
    }
    // Nothing could be created beneath a plain file, so this one file is all there is to remove.
    DeleteFileW(blocker.c_str());
}

} // namespace
