#include "test_host.h"

#include <windows.h>

#include "engine_location.h"
#include "text/utf8.h"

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
