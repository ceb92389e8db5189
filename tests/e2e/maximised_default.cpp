#include "maximised_default.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {

MaximisedWindow ProbeMaximisedWindow()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LumoraMaximisedWindowProbe";
    RegisterClassExW(&windowClass);
    MaximisedWindow outcome;
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) {
        return outcome;
    }
    ShowWindow(window, SW_SHOWMAXIMIZED);
    outcome.zoomed = IsZoomed(window) != FALSE;
    GetWindowRect(window, &outcome.rect);
    DestroyWindow(window);
    return outcome;
}

} // namespace

const MaximisedWindow& PlatformMaximisedWindow()
{
    static const MaximisedWindow outcome = ProbeMaximisedWindow();
    return outcome;
}

void ExpectMaximisedDefault(HWND window)
{
    const MaximisedWindow& platform = PlatformMaximisedWindow();
    ASSERT_TRUE(platform.zoomed) << "this platform maximised no window of the test's own";
    EXPECT_TRUE(IsZoomed(window)) << "the window is not maximised";
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect, platform.rect) << "not where this platform puts a maximised window";
    // Only the frame lies outside the work area of the window's monitor.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
    RECT covered{};
    IntersectRect(&covered, &rect, &monitor.rcWork);
    EXPECT_EQ(covered, monitor.rcWork) << "the window leaves part of the work area uncovered";
}
