// Colours on the display as a screenshot of it shows them, read through the screen's
// device context (under Wine, the X display's own pixels).
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

struct Rgb {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
};

// The colours at `points` (screen coordinates) in one capture of `area` of the screen;
// nothing when the capture fails.
std::optional<std::vector<Rgb>> ScreenColours(const RECT& area, const std::vector<POINT>& points);
