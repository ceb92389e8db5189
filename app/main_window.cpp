#include "app/main_window.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "browser/bring_up.h"
#include "resources/resource_ids.h"

void RegisterMainWindowClass(HINSTANCE instance)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWndProc;
    windowClass.hInstance = instance;
    windowClass.hIcon
        = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_LUMORA), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No background brush: the browser view covers the whole client area.
    windowClass.hbrBackground = nullptr;
    windowClass.lpszClassName = kMainWindowClass;
    RegisterClassExW(&windowClass);
}

namespace {

// Less than this much of a window on a screen, in each direction, cannot be seen or
// grabbed: a maximised window's frame left on a screen after its own screen went.
constexpr LONG kLeastVisibleExtent = 32;

BOOL CALLBACK FindMonitorShowingEnough(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& search = *reinterpret_cast<std::pair<RECT, bool>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT overlap{};
    if (GetMonitorInfoW(monitor, &info) && IntersectRect(&overlap, &search.first, &info.rcWork)
        && overlap.right - overlap.left >= kLeastVisibleExtent && overlap.bottom - overlap.top >= kLeastVisibleExtent) {
        search.second = true;
        return FALSE;
    }
    return TRUE;
}

} // namespace

std::optional<WindowPlacement> PlacementOnAMonitor(const std::optional<WindowPlacement>& stored)
{
    if (!stored || stored->width <= 0 || stored->height <= 0) {
        return std::nullopt;
    }
    // Edges past the largest coordinate are cut there: no monitor reaches beyond it, so
    // a rectangle that starts there is left empty and meets none.
    const auto edge = [](std::int32_t start, std::int32_t extent) {
        return static_cast<LONG>(std::min<std::int64_t>(std::int64_t{start} + extent, LONG_MAX));
    };
    std::pair<RECT, bool> search{
        RECT{stored->x, stored->y, edge(stored->x, stored->width), edge(stored->y, stored->height)}, false};
    if (IsRectEmpty(&search.first)) {
        return std::nullopt;
    }
    EnumDisplayMonitors(nullptr, nullptr, FindMonitorShowingEnough, reinterpret_cast<LPARAM>(&search));
    if (!search.second) {
        return std::nullopt;
    }
    return stored;
}

HWND CreateMainWindow(HINSTANCE instance, const std::optional<WindowPlacement>& placement)
{
    // The rectangle is used as given: no clamping and no minimum size.
    DWORD style = WS_OVERLAPPEDWINDOW;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    if (placement) {
        x = placement->x;
        y = placement->y;
        width = placement->width;
        height = placement->height;
    } else {
        style |= WS_MAXIMIZE;
    }
    return CreateWindowExW(
        0, kMainWindowClass, kInitialCaption, style, x, y, width, height, nullptr, nullptr, instance, nullptr);
}

int FirstShowCommand(bool atPlacement, int showCommand)
{
    if (!atPlacement && (showCommand == SW_SHOWNORMAL || showCommand == SW_SHOWDEFAULT)) {
        return SW_SHOWMAXIMIZED;
    }
    return showCommand;
}

LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        FitBrowserToClientArea(window);
        return 0;

    // At log-off, restart or shutdown the process is ended without WM_DESTROY.
    case WM_ENDSESSION:
        if (wParam != FALSE) {
            SaveWindowPlacement(window);
        }
        return 0;

    // The user agent's probes are done, or the wait for them is over.
    case kUserAgentProbesFinishedMessage:
        ResumeBringUp();
        return 0;

    case WM_TIMER:
        if (wParam == kUserAgentWaitTimer) {
            ResumeBringUp();
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);

    case WM_DESTROY:
        SaveWindowPlacement(window);
        DetachBrowserHandlers();
        PostQuitMessage(0);
        return 0;

    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
