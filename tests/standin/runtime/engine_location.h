// Where the stand-in finds its engine when WEBVIEW_STANDIN_CHROMIUM names none: under
// Wine Debian's chromium, on Windows a Chromium-based browser installed in its standard
// folder (Chrome, then Edge).
#pragma once

#include <string>

namespace webview_standin {

// Kernel32 under Wine exports wine_get_unix_file_name; Windows' own has no such export.
// The one test of it, for the stand-in and the tests alike.
bool RunningUnderWine();

// Empty when no browser is found.
std::wstring DefaultEngine();

} // namespace webview_standin
