// The shell's side of the log-off test (logoff_test.sh), run inside the
// test's own Wine prefix:
//   logoff_driver start
//     stores a placement, starts lumora.exe against a loopback site, waits for the site's
//     caption, moves the window elsewhere and leaves the shell running;
//   logoff_driver check
//     once the prefix has logged off: exits 0 when no shell window is left and the stored
//     placement is the moved rectangle.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "text/utf8.h"
#include "window_class.h"
#include "loopback_site.h"
#include "placement_registry.h"
#include "shell_paths.h"
#include "shell_process.h"
#include "start_url.h"
#include "wait_until.h"

namespace {

constexpr RECT kStored{100, 80, 740, 560};
constexpr RECT kMoved{230, 140, 930, 640};
constexpr wchar_t kSiteTitle[] = L"Pasar Sesi";
constexpr auto kTimeout = std::chrono::seconds(60);

void Print(const char* text, const RECT& rect)
{
    std::printf("%s %ld %ld %ld %ld\n", text, rect.left, rect.top, rect.right, rect.bottom);
    std::fflush(stdout);
}

bool Same(const RECT& a, const RECT& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

int StartAndMove()
{
    LoopbackSite site;
    if (!site.Start(StartUrlHost(), SitePage{.title = kSiteTitle}) || !DeletePlacementKey()
        || !StorePlacement(kStored)) {
        std::printf("cannot set up the site or the placement\n");
        return 1;
    }
    // A browser of this run's own, in the prefix of its own, not one that another test
    // started beside the shell's exe with its own site's switches.
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    ChildProcess shell = StartProcess(ShellPath(),
        {{L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", SiteBrowserArguments(StartUrlHost(), site.Port())},
            {L"WEBVIEW2_USER_DATA_FOLDER", std::wstring(temporary) + L"lumora-logoff.WebView2"}});
    const HWND window = shell ? WaitForShellWindow(shell, kTimeout) : nullptr;
    if (window == nullptr) {
        std::printf("no shell window\n");
        return 1;
    }
    if (!WaitUntil([&] { return WindowCaption(window) == kSiteTitle; }, kTimeout)) {
        std::printf("the site's caption never came\n");
        return 1;
    }
    SetWindowPos(window, nullptr, kMoved.left, kMoved.top, kMoved.right - kMoved.left, kMoved.bottom - kMoved.top,
        SWP_NOZORDER | SWP_NOACTIVATE);
    RECT rect{};
    if (!WaitUntil([&] { return GetWindowRect(window, &rect) && Same(rect, kMoved); }, kTimeout)) {
        Print("the window did not move; it is at", rect);
        return 1;
    }
    Print("moved to", rect);
    // The shell runs on past this program, into the log-off.
    shell.Detach();
    return 0;
}

int CheckStored()
{
    if (FindWindowW(kMainWindowClass, nullptr) != nullptr) {
        std::printf("a shell window is still there\n");
        return 1;
    }
    const std::optional<RECT> stored = StoredPlacement();
    if (!stored) {
        std::printf("no placement stored\n");
        return 1;
    }
    Print("stored", *stored);
    return Same(*stored, kMoved) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "start") == 0) {
        return StartAndMove();
    }
    if (argc == 2 && std::strcmp(argv[1], "check") == 0) {
        return CheckStored();
    }
    std::printf("usage: logoff_driver start|check\n");
    return 64;
}
