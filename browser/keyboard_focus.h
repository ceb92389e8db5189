// The keyboard in the page. The runtime leaves the keyboard focus on the host window, so
// the page gets no key until the host moves the focus into the view.
#pragma once

#include <windows.h>

// Moves the focus into the page (the controller's MoveFocus, programmatic) when the
// controller is there and `window` is the foreground window. Nothing otherwise: the
// shell never takes the focus, or the foreground, from another program.
void MoveFocusIntoBrowser(HWND window);
