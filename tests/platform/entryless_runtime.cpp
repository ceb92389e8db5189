// A client library for the loader tests that loads but lacks the runtime's entry point,
// as a damaged or foreign EmbeddedBrowserWebView.dll would.
#include <windows.h>

extern "C" __declspec(dllexport) int EntrylessRuntimeMarker()
{
    return 0;
}
