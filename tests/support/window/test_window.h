// A plain top-level window for tests that need a real HWND (a display is required:
// under Wine, an X server such as Xvfb).
#pragma once

#include <windows.h>

#include "wil/resource.h"

// A normal overlapped window with the given outer rectangle; empty when it cannot be made.
wil::unique_hwnd CreateTestWindow(int x, int y, int width, int height, DWORD exStyle = 0);
