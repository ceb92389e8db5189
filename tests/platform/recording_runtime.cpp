// A client library for the loader tests: it creates no environment and only leaves a
// record of how it was called, in this process's variable LUMORA_LOADER_CALL:
// "<its own path>|<checkRunningInstance>|<runtimeType>|<userDataFolder or (null)>|<options>".
#include <WebView2.h>

#include <string>

#include "text/win32_strings.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

// A success status of its own, so that the tests see the loader return what the
// library returned.
constexpr HRESULT kRecorded = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x2ec);

extern "C" HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(bool checkRunningInstance,
    int runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)
{
    const std::wstring record = ModulePath(reinterpret_cast<HMODULE>(&__ImageBase)) + L"|"
        + (checkRunningInstance ? L"1" : L"0") + L"|" + std::to_wstring(runtimeType) + L"|"
        + (userDataFolder != nullptr ? userDataFolder : L"(null)") + L"|"
        + (environmentOptions != nullptr ? L"options" : L"no options");
    SetEnvironmentVariableW(L"LUMORA_LOADER_CALL", record.c_str());
    return kRecorded;
}
