#include "app/main_window.h"

#include "browser/bring_up.h"
#include "browser/keyboard_focus.h"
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

    // Activation gives the focus to the window itself (the default procedure of
    // WM_ACTIVATE); the keys belong to the page.
    case WM_SETFOCUS:
        MoveFocusIntoBrowser(window);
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
