#include "test_host.h"

#include <windows.h>

#include "engine_location.h"
#include "runtime_registration.h"
#include "text/utf8.h"
#include "unix_path.h"

bool RunningUnderWine()
{
    return webview_standin::RunningUnderWine();
}

std::wstring HostPath(const std::wstring& windowsPath)
{
    if (!RunningUnderWine()) {
        return windowsPath;
    }
    // Wine's own export; the result lives on the process heap.
    using UnixFileName = char*(__cdecl*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) {
        return {};
    }
    char* unixPath = unixFileName(windowsPath.c_str());
    if (!unixPath) {
        return {};
    }
    std::wstring path = WideFromUtf8(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return path;
}

std::wstring StandInRuntimeFolder()
{
    const std::wstring library = WindowsPathFromUnix(LUMORA_STANDIN_RUNTIME_LIBRARY);
    const std::wstring_view suffix = kRuntimeClientLibrary;
    if (library.size() <= suffix.size() || !library.ends_with(suffix)) {
        return {};
    }
    return library.substr(0, library.size() - suffix.size());
}

bool UseStandInWhereNeeded(EnvironmentOverrides& environment)
{
    if (RunningUnderWine()) {
        return true;
    }
    for (const auto& [name, value] : environment) {
        if (name.starts_with(L"WEBVIEW_STANDIN_") && !value.empty()) {
            const std::wstring folder = StandInRuntimeFolder();
            environment[L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER"] = folder;
            return !folder.empty();
        }
    }
    return true;
}
