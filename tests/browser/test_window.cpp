#include "test_window.h"

namespace {

constexpr wchar_t kTestWindowClass[] = L"LumoraTestWindow";

void RegisterTestWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kTestWindowClass;
        return ::RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

} // namespace

TestWindow::TestWindow(int x, int y, int width, int height, DWORD exStyle)
{
    RegisterTestWindowClass();
    m_window = ::CreateWindowExW(exStyle, kTestWindowClass, L"Tarnholt", WS_OVERLAPPEDWINDOW, x, y,
        width, height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
}

void TestWindow::Reset() noexcept
{
    if (HWND old = std::exchange(m_window, nullptr)) {
        ::DestroyWindow(old);
    }
}
