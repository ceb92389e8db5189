// The maximised default window of a first start, as this platform shows it.
#pragma once

#include <windows.h>

// The outer rectangle that this platform gives a maximised WS_OVERLAPPEDWINDOW window at
// CW_USEDEFAULT, measured on a window of this process; nothing when it would not
// maximise one.
struct MaximisedWindow {
    bool zoomed = false;
    RECT rect{};
};
const MaximisedWindow& PlatformMaximisedWindow();

// Expects the shell's window to be maximised, with the platform's maximised rectangle,
// which covers the whole work area of its monitor.
void ExpectMaximisedDefault(HWND window);
