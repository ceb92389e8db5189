// The floor for the shell's start-up: a bare Win32 program that registers a class,
// creates a maximised overlapped window, shows and paints it, and then waits in its
// message loop until the window is closed. It writes two lines to the journal that
// WEBVIEW_STANDIN_JOURNAL names, in the browser stand-in's format and clock, so that
// the start-up bench starts and reads both programs alike: "journal.open" with the
// process's age, and "window.painted" once UpdateWindow has returned. Not shipped.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "text/win32_strings.h"
#include "window_class.h"

namespace {

long long ClockMicroseconds()
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return counter.QuadPart / frequency.QuadPart * 1000000
        + counter.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

long long ProcessAgeMicroseconds()
{
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const auto ticks
        = [](const FILETIME& time) { return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    return (ticks(now) - ticks(creation)) / 10;
}

LRESULT CALLBACK BareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // Taken first thing, as the stand-in's journal is opened at the shell's first call.
    const long long openedAt = ClockMicroseconds();
    const long long age = ProcessAgeMicroseconds();

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = BareWindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // The shell's class name, so the bench finds either program's window alike.
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassExW(&windowClass);
    const HWND window = CreateWindowExW(0, kMainWindowClass, L"Bare window", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWMAXIMIZED);
    UpdateWindow(window);
    const long long paintedAt = ClockMicroseconds();

    const std::optional<std::wstring> journalPath = EnvironmentVariable(L"WEBVIEW_STANDIN_JOURNAL");
    if (FILE* journal = journalPath ? _wfopen(journalPath->c_str(), L"ab") : nullptr) {
        std::fprintf(journal, "{\"t_us\":%lld,\"event\":\"journal.open\",\"process_age_us\":%lld}\n", openedAt, age);
        std::fprintf(journal, "{\"t_us\":%lld,\"event\":\"window.painted\"}\n", paintedAt);
        std::fclose(journal);
    }

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
