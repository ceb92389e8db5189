#include "engine_location.h"

#include <windows.h>

#include <cstddef>

#include "text/win32_files.h"
#include "text/win32_strings.h"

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

// An unset variable stays as "%NAME%", which names no file.
std::wstring Expanded(const wchar_t* text)
{
    // The count it returns takes in the terminating null, written or needed.
    return TextFromGrowingBuffer([text](wchar_t* buffer, std::size_t capacity) -> std::size_t {
        const DWORD count = ExpandEnvironmentStringsW(text, buffer, static_cast<DWORD>(capacity));
        return count == 0 ? 0 : count - 1;
    });
}

} // namespace

bool RunningUnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name") != nullptr;
}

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
