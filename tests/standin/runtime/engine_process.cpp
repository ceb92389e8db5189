#include "engine_process.h"

#include <atomic>

#include <wil/resource.h>

#include "text/utf8.h"
#include "text/win32_strings.h"

namespace webview_standin {

namespace {

// Each environment on a folder holds a file here, open without sharing and deleted when
// closed, so also when its process ends without closing it.
constexpr wchar_t kUsersFolder[] = L"\\LumoraStandInUsers";

using UnixFileName = char*(CDECL*)(const wchar_t*);

// Wine's own export; null elsewhere.
UnixFileName WineUnixFileName()
{
    return reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// A path as the engine, a Unix program under Wine, names it; as it is elsewhere.
std::wstring EnginePath(const std::wstring& path)
{
    const UnixFileName toUnix = WineUnixFileName();
    if (toUnix == nullptr || path.starts_with(L'/')) {
        return path;
    }
    char* unixPath = toUnix(path.c_str());
    if (unixPath == nullptr) {
        return path;
    }
    std::wstring converted = WideFromUtf8(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
    return converted;
}

std::wstring Quoted(const std::wstring& argument)
{
    return L"\"" + argument + L"\"";
}

std::wstring BrowserCommandLine(const RuntimeConfig& config, const std::wstring& userDataFolder)
{
    // Under Wine a Unix child keeps the caller's own output, which may be a pipe that a
    // test harness reads to its end: a shell takes it off the engine first.
    const bool underWine = WineUnixFileName() != nullptr;
    std::wstring line = underWine ? L"Z:\\bin\\sh -c \"exec \\\"$0\\\" \\\"$@\\\" </dev/null >/dev/null 2>&1\" "
            + Quoted(EnginePath(config.chromiumPath))
                                  : Quoted(config.chromiumPath);
    line += L" --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update"
            L" --disable-sync --remote-debugging-port=0 "
        + Quoted(L"--user-data-dir=" + EnginePath(userDataFolder));
    if (config.noSandbox) {
        line += L" --no-sandbox";
    }
    // Marks the browser with its Wine prefix, for the test run that ends the prefix to
    // find any browser left over.
    if (!config.winePrefix.empty()) {
        line += L" " + Quoted(L"--lumora-standin-prefix=" + config.winePrefix);
    }
    if (!config.additionalBrowserArguments.empty()) {
        line += L" " + config.additionalBrowserArguments;
    }
    return line;
}

} // namespace

// <folder>\DevToolsActivePort: the port on the first line, the browser's path on the second.
std::optional<ActivePort> ReadActivePort(const std::wstring& folder)
{
    const wil::unique_hfile file(CreateFileW((folder + L"\\DevToolsActivePort").c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr));
    if (!file) {
        return std::nullopt;
    }
    char text[512];
    DWORD read = 0;
    if (!ReadFile(file.get(), text, sizeof text - 1, &read, nullptr)) {
        return std::nullopt;
    }
    const std::string_view content(text, read);
    const std::size_t lineEnd = content.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd == 0) {
        return std::nullopt;
    }
    ActivePort active;
    for (const char c : content.substr(0, lineEnd)) {
        if (c < '0' || c > '9' || active.port > 65535) {
            return std::nullopt;
        }
        active.port = active.port * 10 + static_cast<unsigned>(c - '0');
    }
    std::string_view path = content.substr(lineEnd + 1);
    path = path.substr(0, path.find_first_of("\r\n"));
    if (active.port == 0 || !path.starts_with("/devtools/browser/")) {
        return std::nullopt;
    }
    active.path = WideFromUtf8(path);
    return active;
}

// Under Wine the engine is a Unix process: CreateProcessW starts it but yields no
// handle that follows it, so the browser is known by its folder's DevToolsActivePort.
bool StartBrowserProcess(const RuntimeConfig& config, const std::wstring& folder, DWORD& error)
{
    std::wstring commandLine = BrowserCommandLine(config, folder);
    // The engine's output goes nowhere: it must not hold on to the caller's pipes.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const wil::unique_hfile nothing(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.get();
    startup.hStdOutput = nothing.get();
    startup.hStdError = nothing.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
            &startup, &process)) {
        error = GetLastError();
        return false;
    }
    // Under Wine the engine is started through the host's shell, a Unix program: Wine
    // gives it no process or thread and leaves in both handles whatever its stack held,
    // so closing them would close handles of the shell's own.
    if (WineUnixFileName() == nullptr) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    return true;
}

// This environment's mark among the folder's users; null when it cannot be made.
wil::unique_hfile MarkUser(const std::wstring& folder)
{
    const std::wstring users = folder + kUsersFolder;
    if (!CreateDirectoryW(users.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return {};
    }
    static std::atomic<unsigned> serial{0};
    const std::wstring name = users + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial)
        + L"-" + std::to_wstring(GetTickCount64());
    return wil::unique_hfile(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
}

// Whether another environment holds its mark on the folder. A mark that can be deleted
// is no one's (its process ended without closing it): it goes.
bool OthersUse(const std::wstring& folder)
{
    const std::wstring users = folder + kUsersFolder;
    WIN32_FIND_DATAW found{};
    const HANDLE first = FindFirstFileW((users + L"\\*").c_str(), &found);
    if (first == INVALID_HANDLE_VALUE) {
        return false;
    }
    const wil::unique_any<HANDLE, &FindClose> search(first);
    bool others = false;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            && !DeleteFileW((users + L"\\" + found.cFileName).c_str())) {
            others = true;
        }
    } while (!others && FindNextFileW(search.get(), &found));
    return others;
}

std::wstring ResolveUserDataFolder(const wchar_t* given, const RuntimeConfig& config)
{
    if (given != nullptr && *given != L'\0') {
        return given;
    }
    if (!config.userDataFolder.empty()) {
        return config.userDataFolder;
    }
    return ModulePath() + L".WebView2";
}

HRESULT CreateUserDataFolder(const std::wstring& folder)
{
    if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? S_OK : E_ACCESSDENIED;
    }
    if (GetLastError() != ERROR_PATH_NOT_FOUND) {
        return E_ACCESSDENIED;
    }
    const std::size_t separator = folder.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator == 0 || folder[separator - 1] == L':') {
        return E_ACCESSDENIED;
    }
    if (FAILED(CreateUserDataFolder(folder.substr(0, separator)))) {
        return E_ACCESSDENIED;
    }
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS ? S_OK : E_ACCESSDENIED;
}

} // namespace webview_standin
