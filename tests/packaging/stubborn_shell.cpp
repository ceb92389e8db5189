// A program with a window of the shell's class that will not close: it ignores WM_CLOSE
// and runs until it is ended from outside. Copied over an installed lumora.exe and
// started from there, it is a running shell that setup can neither close nor replace.
#include <windows.h>

#include "app/main_window.h"

namespace {

LRESULT CALLBACK StubbornWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = StubbornWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassExW(&windowClass);
    const HWND window = CreateWindowExW(0, kMainWindowClass, kInitialCaption, WS_OVERLAPPEDWINDOW, 40, 40, 400, 300,
        nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNOACTIVATE);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0)) {
        DispatchMessageW(&message);
    }
    return 0;
}
