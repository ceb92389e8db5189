#include "engine_location.h"

#include <windows.h>

namespace webview_standin {

namespace {

constexpr wchar_t kWineEngine[] = L"/usr/bin/chromium";

// Per machine, 64- and 32-bit, then Chrome's per-user install.
constexpr const wchar_t* kInstalledBrowsers[] = {
    L"%ProgramFiles%\\Google\\Chrome\\Application\\chrome.exe",
    L"%ProgramFiles(x86)%\\Google\\Chrome\\Application\\chrome.exe",
    L"%LOCALAPPDATA%\\Google\\Chrome\\Application\\chrome.exe",
    L"%ProgramFiles(x86)%\\Microsoft\\Edge\\Application\\msedge.exe",
    L"%ProgramFiles%\\Microsoft\\Edge\\Application\\msedge.exe",
};

bool RunningUnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
}

// An unset variable stays as "%NAME%", which names no file.
std::wstring Expanded(const wchar_t* text)
{
    const DWORD size = ExpandEnvironmentStringsW(text, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring expanded(size, L'\0');
    const DWORD written = ExpandEnvironmentStringsW(text, expanded.data(), size);
    if (written == 0 || written > size) {
        return {};
    }
    expanded.resize(written - 1);
    return expanded;
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

std::wstring DefaultEngine()
{
    if (RunningUnderWine()) {
        return kWineEngine;
    }
    for (const wchar_t* candidate : kInstalledBrowsers) {
        if (std::wstring path = Expanded(candidate); IsFile(path)) {
            return path;
        }
    }
    return {};
}

} // namespace webview_standin
