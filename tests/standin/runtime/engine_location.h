// Where the stand-in finds its engine when WEBVIEW_STANDIN_CHROMIUM names none: under
// Wine Debian's chromium, on Windows a Chromium-based browser installed in its standard
// folder (Chrome, then Edge).
#pragma once

#include <string>

namespace webview_standin {

// Empty when no browser is found.
std::wstring DefaultEngine();

} // namespace webview_standin
