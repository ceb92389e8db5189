// Keeps Wine's desktop process alive for a whole test run. Without a process that
// owns a window, Wine ends the desktop whenever the last windowed process exits, and
// every following process that creates a window waits seconds for a new one.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    HWND window = CreateWindowExW(
        0, L"STATIC", L"Lumora test desktop keeper", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    return 0;
}
