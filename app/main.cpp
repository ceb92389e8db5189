// Process entry of the shell: opens the main window where it last was, requests the
// browser environment and runs the message loop until the window is destroyed.
#include <windows.h>
#include <objbase.h>

#include <optional>

#include "app/main_window.h"
#include "app/window_placement.h"
#include "browser/bring_up.h"
#include "browser/browser_recovery.h"
#include "browser/shell_globals.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand)
{
    // The browser runtime works only on a single-threaded apartment. It is not left
    // before exit: the browser references are globals released after WinMain returns.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    RegisterMainWindowClass(instance);
    const std::optional<WindowPlacement> placement = PlacementOnAMonitor(LoadWindowPlacement());
    g_hWnd = CreateMainWindow(instance, placement);
    if (g_hWnd == nullptr) {
        return 0;
    }
    ShowWindow(g_hWnd, FirstShowCommand(placement.has_value(), showCommand));
    UpdateWindow(g_hWnd);

    SetBrowserProcessExitedMessage(kBrowserProcessExitedMessage);
    RequestBrowserEnvironment();
    // The probes' worker starts once the window is painted and the runtime is loaded:
    // its first WMI query loads libraries, which would hold up both (the loader lock),
    // and the runtime takes far longer to deliver the controller than the probes take.
    // The window has brought up the display driver by now, which the first WMI query
    // under Wine would otherwise deadlock with, from a library's DllMain.
    StartUserAgentProbesForMainWindow(kUserAgentProbesFinishedMessage, kUserAgentWaitTimer);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
