#include "browser/keyboard_focus.h"

#include "browser/shell_globals.h"

void MoveFocusIntoBrowser(HWND window)
{
    if (g_webviewController && GetForegroundWindow() == window) {
        g_webviewController->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    }
}
