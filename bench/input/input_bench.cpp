// Figures of the input path, beside its floor: the shell (lumora.exe over the installed
// runtime) against the loopback https site, whose "/" is a page of one colour that is all
// a link to "/next", a page of another colour. It measures
//   - a key pressed with SendInput, to the page's keydown (the page's own clock, brought
//     to this program's through the smallest round trip of a few readings);
//   - a click with SendInput on the link, to the first frame of "/next" in the window
//     (its colour read from the screen);
// and each beside the same action sent straight over DevTools (Input.dispatchKeyEvent,
// Input.dispatchMouseEvent) to the same page of the same Chromium, the one the runtime
// drives, found through the user-data folder's DevToolsActivePort. Prints the medians
// and their ratio, and last Wine's own part of a key's way: SendInput to WM_KEYDOWN in
// a window of another process. Nothing is asserted. A path whose input never arrives is
// reported as unavailable, with no figure.
//   input_bench [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "devtools_connection.h"
#include "engine_process.h"
#include "loopback_site.h"
#include "shell_paths.h"
#include "shell_process.h"
#include "start_url.h"
#include "task_queue.h"
#include "temporary_files.h"
#include "text/utf8.h"
#include "text/win32_strings.h"
#include "top_down_bitmap.h"
#include "wil/resource.h"

namespace {

using webview_standin::DevToolsConnection;
using webview_standin::Json;

constexpr wchar_t kSiteTitle[] = L"Pasar Input";
constexpr COLORREF kFirstColour = RGB(0x1f, 0x5f, 0xa8);
constexpr COLORREF kNextColour = RGB(0xe0, 0xa0, 0x20);
constexpr wchar_t kFirstBackground[] = L"#1f5fa8";
constexpr wchar_t kNextBackground[] = L"#e0a020";
constexpr char kKeydownBinding[] = "lumoraBenchKeydown";
constexpr auto kStartTimeout = std::chrono::seconds(60);
// How long an action may take before its path counts as unavailable.
constexpr auto kArrivalTimeout = std::chrono::seconds(5);
constexpr DWORD kCommandTimeoutMs = 10'000;

double MillisecondsNow()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1e3 / static_cast<double>(frequency.QuadPart);
}

// Milliseconds since the Unix epoch, the clock that the page's timeOrigin counts on.
double EpochMilliseconds()
{
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr ULONGLONG kEpochTicks = 116'444'736'000'000'000ULL; // 1601 to 1970 in 100 ns
    return static_cast<double>(ticks - kEpochTicks) / 1e4;
}

// The key target's messages to this thread (see RunKeyTarget), read apart from the
// windows' messages.
constexpr UINT kTargetReady = WM_APP;
constexpr UINT kKeyArrived = WM_APP + 1;
std::optional<HWND> g_targetWindow;
std::optional<double> g_keyArrived;

bool TakeTargetMessage(const MSG& message)
{
    if (message.hwnd != nullptr || (message.message != kTargetReady && message.message != kKeyArrived)) {
        return false;
    }
    if (message.message == kTargetReady) {
        g_targetWindow = reinterpret_cast<HWND>(message.lParam);
    } else {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        g_keyArrived = static_cast<double>(message.lParam) * 1e3 / static_cast<double>(frequency.QuadPart);
    }
    return true;
}

// Runs this thread's messages (the DevTools events arrive through them) until done()
// holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!TakeTargetMessage(message)) {
                DispatchMessageW(&message);
            }
        }
        if (done()) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    return true;
}

void ReleaseScreenDc(HDC dc)
{
    ReleaseDC(nullptr, dc);
}
void DeleteMemoryDc(HDC dc)
{
    DeleteDC(dc);
}
void DeleteBitmap(HBITMAP bitmap)
{
    DeleteObject(bitmap);
}

// One pixel of the screen, read again and again with the same device contexts.
class ScreenPixel {
public:
    explicit ScreenPixel(POINT at) : m_at(at)
    {
        m_screen.reset(GetDC(nullptr));
        m_memory.reset(m_screen ? CreateCompatibleDC(m_screen.get()) : nullptr);
        const BITMAPINFO info = TopDownBitmapInfo(1, 1);
        m_bitmap.reset(
            m_memory ? CreateDIBSection(m_screen.get(), &info, DIB_RGB_COLORS, &m_bits, nullptr, 0) : nullptr);
        if (m_bitmap) {
            SelectObject(m_memory.get(), m_bitmap.get());
        }
    }

    std::optional<COLORREF> Read() const
    {
        if (!m_bitmap || !BitBlt(m_memory.get(), 0, 0, 1, 1, m_screen.get(), m_at.x, m_at.y, SRCCOPY)) {
            return std::nullopt;
        }
        GdiFlush();
        const auto* pixel = static_cast<const BYTE*>(m_bits); // blue, green, red, unused
        return RGB(pixel[2], pixel[1], pixel[0]);
    }

    // Polls until the pixel shows `colour` (within the frames' lossy compression).
    bool WaitFor(COLORREF colour, std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (const std::optional<COLORREF> seen = Read(); seen && Close(*seen, colour)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        return false;
    }

private:
    static bool Close(COLORREF a, COLORREF b)
    {
        constexpr int kTolerance = 8;
        return std::abs(GetRValue(a) - GetRValue(b)) <= kTolerance
            && std::abs(GetGValue(a) - GetGValue(b)) <= kTolerance
            && std::abs(GetBValue(a) - GetBValue(b)) <= kTolerance;
    }

    POINT m_at;
    wil::unique_any<HDC, ReleaseScreenDc> m_screen;
    wil::unique_any<HDC, DeleteMemoryDc> m_memory;
    wil::unique_any<HBITMAP, DeleteBitmap> m_bitmap;
    void* m_bits = nullptr;
};

// The bench's own DevTools session on the shell's page.
struct PageSession {
    std::shared_ptr<DevToolsConnection> connection;
    std::string id;
    // The code and the page's clock of each keydown, in arrival order.
    std::vector<std::pair<std::string, double>> keydowns;

    std::optional<Json> Command(std::string_view method, Json params = Json::object()) const
    {
        return connection->SendAndWait(method, std::move(params), id, kCommandTimeoutMs);
    }
};

// Attaches to the page of the start URL in the browser on the user-data folder.
std::optional<PageSession> AttachToShellsPage(
    const std::wstring& userData, const std::shared_ptr<webview_standin::TaskInbox>& inbox)
{
    std::optional<webview_standin::ActivePort> port;
    PumpUntil([&] { return (port = webview_standin::ReadActivePort(userData)).has_value(); }, kStartTimeout);
    if (!port) {
        std::printf("no DevToolsActivePort in %s\n", Utf8FromWide(userData).c_str());
        return std::nullopt;
    }
    DWORD error = 0;
    PageSession session{DevToolsConnection::Open(port->port, port->path, inbox, nullptr, error), {}, {}};
    if (!session.connection) {
        std::printf("cannot reach the browser's DevTools on port %u, error %lu\n", port->port, error);
        return std::nullopt;
    }
    const std::optional<Json> targets = session.connection->SendAndWait("Target.getTargets", {}, {}, kCommandTimeoutMs);
    const std::string site = Utf8FromWide(kStartUrl);
    std::string targetId;
    if (targets && targets->contains("targetInfos")) {
        for (const Json& target : (*targets)["targetInfos"]) {
            if (target.value("type", "") == "page" && target.value("url", "").starts_with(site)) {
                targetId = target.value("targetId", "");
            }
        }
    }
    const std::optional<Json> attached = targetId.empty()
        ? std::nullopt
        : session.connection->SendAndWait(
            "Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}}, {}, kCommandTimeoutMs);
    if (!attached || !attached->contains("sessionId")) {
        std::printf("no page of %s to attach to\n", site.c_str());
        return std::nullopt;
    }
    session.id = (*attached)["sessionId"].get<std::string>();
    return session;
}

// The page reports the code and the time of each keydown through a binding.
bool WatchKeydowns(PageSession& session)
{
    session.connection->SetEventSink([&session](const std::string& id, const std::string& method, const Json& params) {
        if (id == session.id && method == "Runtime.bindingCalled" && params.value("name", "") == kKeydownBinding) {
            const std::string payload = params.value("payload", "");
            const size_t space = payload.find(' ');
            session.keydowns.emplace_back(payload.substr(0, space), std::atof(payload.c_str() + space + 1));
        }
    });
    const std::string script = std::string("addEventListener('keydown', (event) => ") + kKeydownBinding
        + "(event.code + ' ' + (performance.timeOrigin + performance.now())), true);";
    return session.Command("Runtime.addBinding", {{"name", kKeydownBinding}})
        && session.Command("Runtime.evaluate", {{"expression", script}});
}

struct ClockOffset {
    double milliseconds; // this program's epoch clock minus the page's
    double roundTrip; // of the reading it comes from: the offset is good to half of it
};

// From the reading with the shortest round trip.
std::optional<ClockOffset> PageClockOffset(const PageSession& session)
{
    std::optional<ClockOffset> offset;
    double shortest = 1e9;
    for (int reading = 0; reading < 20; ++reading) {
        const double sent = EpochMilliseconds();
        const std::optional<Json> result = session.Command("Runtime.evaluate",
            {{"expression", "performance.timeOrigin + performance.now()"}, {"returnByValue", true}});
        const double answered = EpochMilliseconds();
        if (!result || !(*result)["result"].contains("value") || !(*result)["result"]["value"].is_number()) {
            continue;
        }
        if (answered - sent < shortest) {
            shortest = answered - sent;
            offset = ClockOffset{(sent + answered) / 2 - (*result)["result"]["value"].get<double>(), shortest};
        }
    }
    return offset;
}

struct Figure {
    const char* label;
    std::vector<double> milliseconds;
    std::string unavailable; // why the path gave no figure
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintRow(const Figure& figure)
{
    if (figure.milliseconds.empty()) {
        std::printf("%-78s unavailable: %s\n", figure.label,
            figure.unavailable.empty() ? "no measurement" : figure.unavailable.c_str());
        return;
    }
    const auto [low, high] = std::minmax_element(figure.milliseconds.begin(), figure.milliseconds.end());
    std::printf("%-78s %8.2f %8.2f %8.2f  %4zu\n", figure.label, Median(figure.milliseconds), *low, *high,
        figure.milliseconds.size());
}

void PrintRatio(const char* label, const Figure& path, const Figure& floor)
{
    if (path.milliseconds.empty() || floor.milliseconds.empty()) {
        std::printf("%-78s %8s\n", label, "-");
        return;
    }
    std::printf("%-78s %7.2fx\n", label, Median(path.milliseconds) / Median(floor.milliseconds));
}

// Each path presses a key of its own, so that a key that comes late is never taken for
// the other path's.
constexpr char kPressedCode[] = "KeyA";
constexpr char kStraightCode[] = "KeyB";

void PressKeyWithSendInput()
{
    INPUT key[2]{};
    for (INPUT& input : key) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = 'A';
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW('A', MAPVK_VK_TO_VSC));
    }
    key[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, key, sizeof key[0]);
}

void PressKeyOverDevTools(const PageSession& session)
{
    const Json key{
        {"key", "b"}, {"code", kStraightCode}, {"windowsVirtualKeyCode", 'B'}, {"nativeVirtualKeyCode", 'B'}};
    Json down = key;
    down["type"] = "keyDown";
    down["text"] = "b";
    down["unmodifiedText"] = "b";
    Json up = key;
    up["type"] = "keyUp";
    session.connection->Send("Input.dispatchKeyEvent", std::move(down), session.id);
    session.connection->Send("Input.dispatchKeyEvent", std::move(up), session.id);
}

void ClickWithSendInput()
{
    INPUT click[2]{};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof click[0]);
}

void ClickOverDevTools(const PageSession& session, POINT at)
{
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        session.connection->Send("Input.dispatchMouseEvent",
            {{"type", type}, {"x", at.x}, {"y", at.y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}},
            session.id);
    }
}

// Milliseconds from the key's send to the page's keydown of that code, or nothing when
// none came.
std::optional<double> TimeKey(PageSession& session, double offset, const char* code, const std::function<void()>& press)
{
    size_t seen = session.keydowns.size();
    std::optional<double> arrived;
    const double sent = EpochMilliseconds();
    press();
    PumpUntil(
        [&] {
            for (; seen < session.keydowns.size() && !arrived; ++seen) {
                if (session.keydowns[seen].first == code) {
                    arrived = session.keydowns[seen].second;
                }
            }
            return arrived.has_value();
        },
        kArrivalTimeout);
    if (!arrived) {
        return std::nullopt;
    }
    return *arrived + offset - sent;
}

// Milliseconds from the click to the next page's colour in the window; then back to "/".
std::optional<double> TimeClick(
    const PageSession& session, const ScreenPixel& pixel, const std::function<void()>& click)
{
    const double sent = MillisecondsNow();
    click();
    if (!pixel.WaitFor(kNextColour, kArrivalTimeout)) {
        return std::nullopt;
    }
    const double shown = MillisecondsNow();
    session.Command("Page.navigate", {{"url", Utf8FromWide(kStartUrl)}});
    pixel.WaitFor(kFirstColour, kArrivalTimeout);
    PumpUntil([] { return false; }, std::chrono::milliseconds(300)); // the first page settles
    return shown - sent;
}

void Keep(Figure& figure, std::optional<double> value, const char* unavailable)
{
    if (value) {
        figure.milliseconds.push_back(*value);
    } else if (figure.unavailable.empty()) {
        figure.unavailable = unavailable;
    }
}

// Wine's own part of a key's way, from one process to another: this program started
// again as the key's target (kKeyTargetVariable holds the bench's thread), whose window
// takes the foreground and posts the counter's reading at each WM_KEYDOWN back.
constexpr wchar_t kKeyTargetVariable[] = L"LUMORA_INPUT_BENCH_KEY_TARGET";
DWORD g_benchThread = 0;

LRESULT CALLBACK KeyTargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN) {
        LARGE_INTEGER counter{};
        QueryPerformanceCounter(&counter);
        PostThreadMessageW(g_benchThread, kKeyArrived, 0, static_cast<LPARAM>(counter.QuadPart));
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int RunKeyTarget(DWORD benchThread)
{
    g_benchThread = benchThread;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = KeyTargetProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LumoraInputBenchKeys";
    RegisterClassExW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"keys", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
        200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    SetForegroundWindow(window);
    SetFocus(window);
    PostThreadMessageW(benchThread, kTargetReady, 0, reinterpret_cast<LPARAM>(window));
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}

void TimeKeysToAnotherProcess(Figure& figure, int rounds)
{
    ChildProcess target = StartProcess(ModulePath(), {{kKeyTargetVariable, std::to_wstring(GetCurrentThreadId())}});
    if (!target || !PumpUntil([] { return g_targetWindow.has_value(); }, kStartTimeout)) {
        figure.unavailable = "its key target did not start";
        return;
    }
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    if (GetForegroundWindow() != *g_targetWindow) {
        figure.unavailable = "its key target did not come to the foreground";
    }
    for (int round = 0; round <= rounds && figure.unavailable.empty(); ++round) {
        g_keyArrived.reset();
        const double sent = MillisecondsNow();
        PressKeyWithSendInput();
        if (!PumpUntil([] { return g_keyArrived.has_value(); }, kArrivalTimeout)) {
            figure.unavailable = "no key pressed with SendInput reached its key target within 5 s";
        } else if (round > 0) {
            // The first key wakes the path up, as on the others.
            figure.milliseconds.push_back(*g_keyArrived - sent);
        }
        PumpUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    PostMessageW(*g_targetWindow, WM_CLOSE, 0, 0);
    target.WaitForExit(std::chrono::milliseconds(30'000));
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<std::wstring> bench = EnvironmentVariable(kKeyTargetVariable)) {
        return RunKeyTarget(static_cast<DWORD>(std::wcstoul(bench->c_str(), nullptr, 10)));
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    // The queue's window takes the DevTools events to this thread.
    const std::unique_ptr<webview_standin::TaskQueue> queue = webview_standin::TaskQueue::Create();
    if (!queue) {
        std::printf("no window for the DevTools events\n");
        return 1;
    }
    LoopbackSite site;
    if (const ::testing::AssertionResult started = site.Start(StartUrlHost(),
            SitePage{.title = kSiteTitle, .background = kFirstBackground, .nextBackground = kNextBackground});
        !started) {
        std::printf("the loopback site did not start: %s\n", started.message());
        return 1;
    }
    const std::wstring userData = NewTemporaryFolder(L"lib");
    ChildProcess shell = StartProcess(ShellPath(),
        {{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", SiteBrowserArguments(StartUrlHost(), site.Port())},
            {L"WEBVIEW2_USER_DATA_FOLDER", userData}, {L"WEBVIEW_STANDIN_JOURNAL", L""},
            {L"WEBVIEW_STANDIN_FAULTS", L""}});
    const HWND window = shell ? WaitForShellWindow(shell, kStartTimeout) : nullptr;
    if (!window || !PumpUntil([&] { return WindowCaption(window) == kSiteTitle; }, kStartTimeout)) {
        std::printf("the shell did not show the site\n");
        return 1;
    }
    RECT client{};
    GetClientRect(window, &client);
    // The middle of the view, in the page's coordinates (the view fills the client area)
    // and on the screen.
    const POINT inPage{client.right / 2, client.bottom / 2};
    POINT onScreen = inPage;
    ClientToScreen(window, &onScreen);
    const ScreenPixel pixel(onScreen);
    std::optional<PageSession> session = AttachToShellsPage(userData, queue->Inbox());
    if (!session || !pixel.WaitFor(kFirstColour, kStartTimeout) || !WatchKeydowns(*session)) {
        std::printf("the page's first frame or its DevTools session did not come\n");
        return 1;
    }
    const std::optional<ClockOffset> clock = PageClockOffset(*session);
    if (!clock) {
        std::printf("the page's clock could not be read\n");
        return 1;
    }
    const double offset = clock->milliseconds;
    const std::optional<Json> version
        = session->connection->SendAndWait("Browser.getVersion", {}, {}, kCommandTimeoutMs);

    std::printf("%d rounds each: %s against the loopback https site, and its page in %s over DevTools\n", rounds,
        Utf8FromWide(ShellPath()).c_str(), version ? version->value("product", "?").c_str() : "?");
    std::printf("the page's clock read with a round trip of %.2f ms; the foreground window is %s\n", clock->roundTrip,
        GetForegroundWindow() == window ? "the shell's" : "another's");
    std::fflush(stdout);

    Figure keyPressed{"key pressed with SendInput, to the page's keydown", {}, {}};
    Figure keyStraight{"a key over DevTools (Input.dispatchKeyEvent), to the page's keydown", {}, {}};
    Figure click{"click with SendInput on a link, to the next page's first frame in the window", {}, {}};
    Figure clickStraight{"the same click over DevTools (Input.dispatchMouseEvent), to that frame", {}, {}};
    const char* noKey = "no key pressed with SendInput reached the page within 5 s";
    const char* noFrame = "no click with SendInput brought the next page to the window within 5 s";

    // One untimed key each way first: the first of each wakes its path up.
    const auto straightKey = [&] { PressKeyOverDevTools(*session); };
    const bool keysArrive = TimeKey(*session, offset, kPressedCode, PressKeyWithSendInput).has_value();
    TimeKey(*session, offset, kStraightCode, straightKey);
    for (int round = 0; round < rounds; ++round) {
        if (keysArrive) {
            Keep(keyPressed, TimeKey(*session, offset, kPressedCode, PressKeyWithSendInput), noKey);
        }
        Keep(keyStraight, TimeKey(*session, offset, kStraightCode, straightKey),
            "no key sent over DevTools reached the page within 5 s");
        PumpUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    if (!keysArrive) {
        keyPressed.unavailable = noKey;
    }

    // The cursor rests on the link before any click; both paths click where it is.
    SetCursorPos(onScreen.x, onScreen.y);
    session->connection->Send(
        "Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", inPage.x}, {"y", inPage.y}}, session->id);
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    bool clicksArrive = true;
    for (int round = 0; round < rounds; ++round) {
        if (clicksArrive) {
            const std::optional<double> shown = TimeClick(*session, pixel, ClickWithSendInput);
            Keep(click, shown, noFrame);
            clicksArrive = shown.has_value();
        }
        Keep(clickStraight, TimeClick(*session, pixel, [&] { ClickOverDevTools(*session, inPage); }),
            "no click sent over DevTools brought the next page to the window within 5 s");
    }

    Figure keyToWindow{"Wine alone: a key pressed with SendInput, to WM_KEYDOWN in another process", {}, {}};
    TimeKeysToAnotherProcess(keyToWindow, rounds);

    std::printf("\n%-78s %8s %8s %8s  %4s\n", "(ms)", "median", "min", "max", "runs");
    for (const Figure* figure : {&keyPressed, &keyStraight, &keyToWindow, &click, &clickStraight}) {
        PrintRow(*figure);
    }
    std::printf("\nthe input path against straight DevTools (ratio of medians; the goal is within 1.5x)\n");
    PrintRatio("key to keydown", keyPressed, keyStraight);
    PrintRatio("click to the next page's first frame", click, clickStraight);
    std::fflush(stdout);

    session->connection->Close();
    PostMessageW(window, WM_CLOSE, 0, 0);
    shell.WaitForExit(std::chrono::milliseconds(30'000));
    RemoveFolderTree(userData);
    return 0;
}
