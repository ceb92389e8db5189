// The maximised default window of a first start, as this platform shows it.
#pragma once

#include <windows.h>

// What becomes of a WS_MAXIMIZE window at CW_USEDEFAULT that this process shows with
// SW_SHOWDEFAULT, the show command the shell gets when started by the tests. Windows
// keeps it maximised; Wine treats SW_SHOWDEFAULT like SW_SHOWNORMAL and restores it to
// its default rectangle.
struct DefaultWindowOutcome {
    bool zoomed = false;
    RECT rect{};
};
const DefaultWindowOutcome& PlatformMaximisedDefault();

// Expects the shell's window to be maximised, or, where the platform restores such a
// window whatever the program asked for, to be exactly where the platform put it.
void ExpectMaximisedDefault(HWND window);
