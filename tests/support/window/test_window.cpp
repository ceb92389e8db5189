#include "test_window.h"

#include "app/main_window.h"

namespace {

constexpr wchar_t kTestWindowClass[] = L"LumoraTestWindow";

void RegisterTestWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kTestWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

} // namespace

wil::unique_hwnd CreateTestWindow(int x, int y, int width, int height, DWORD exStyle)
{
    RegisterTestWindowClass();
    return wil::unique_hwnd(CreateWindowExW(exStyle, kTestWindowClass, kInitialCaption, WS_OVERLAPPEDWINDOW, x, y,
        width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}
