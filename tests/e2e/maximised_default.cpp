#include "maximised_default.h"

#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {

DefaultWindowOutcome ProbeMaximisedDefault()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"LumoraMaximisedDefaultProbe";
    RegisterClassExW(&windowClass);
    DefaultWindowOutcome outcome;
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_MAXIMIZE,
                                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                        windowClass.hInstance, nullptr);
    if (!window) {
        return outcome;
    }
    ShowWindow(window, SW_SHOWDEFAULT);
    outcome.zoomed = IsZoomed(window) != FALSE;
    GetWindowRect(window, &outcome.rect);
    DestroyWindow(window);
    return outcome;
}

} // namespace

const DefaultWindowOutcome& PlatformMaximisedDefault()
{
    static const DefaultWindowOutcome outcome = ProbeMaximisedDefault();
    return outcome;
}

void ExpectMaximisedDefault(HWND window)
{
    const DefaultWindowOutcome& platform = PlatformMaximisedDefault();
    if (platform.zoomed || IsZoomed(window)) {
        EXPECT_TRUE(IsZoomed(window)) << "the window is not maximised";
        return;
    }
    // Known variance (Wine): the maximised window was restored on its first show.
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect, platform.rect) << "not where this platform puts a maximised default window";
}
