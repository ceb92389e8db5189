#include "engine_process.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cwchar>
#include <iterator>

#include <wil/resource.h>

#include "text/utf8.h"
#include "text/win32_strings.h"

namespace webview_standin {

namespace {

// Each environment on a folder holds a file here, open without sharing and deleted when
// closed, so also when its process ends without closing it.
constexpr wchar_t kUsersFolder[] = L"\\LumoraStandInUsers";
// Under Wine, where the FIFOs live that the environments on a folder hold open and its
// engine reads: one per folder, in the Wine prefix's own folder, which no Windows program
// walks, and never in the user-data folder. Wine can neither delete a FIFO nor read its
// attributes (ERROR_INVALID_PARAMETER): std::filesystem::remove_all never ends on a
// folder that holds one, and a program that opens one to read waits for a writer.
constexpr wchar_t kUsersPipes[] = L"\\lumora-standin-users";
// How long the host's mkfifo may take to make the FIFO; only a broken host takes longer.
constexpr ULONGLONG kPipeMadeTimeoutMs = 10000;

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

// Under Wine a Unix child keeps the caller's own output, which may be a pipe that a test
// harness reads to its end: a shell takes it off the engine first. The shell also gives
// the engine the folder's users' pipe ($0) as its DevTools pipe (descriptor 3, answers to
// 4): the engine ends itself when the last writer of that pipe is gone. The shell holds
// the pipe itself while it opens the engine's end, so that the open never waits for a
// writer: with no user left the engine reads the end of its pipe at once.
constexpr wchar_t kWineEngineLauncher[] = L"Z:\\bin\\sh -c \"exec 5<>\\\"$0\\\" && exec \\\"$@\\\" 3<\\\"$0\\\" "
                                          L"4>/dev/null 5>&- </dev/null >/dev/null 2>&1\"";

// The folder's users' FIFO, named after the folder's host path (FNV-1a, 64 bits), in
// the Wine prefix (else the host's /tmp), as a Windows path.
std::wstring UsersPipePath(const RuntimeConfig& config, const std::wstring& userDataFolder)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const wchar_t c : EnginePath(userDataFolder)) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 0x100000001b3u;
    }
    std::wstring folder = L"Z:" + (config.winePrefix.empty() ? std::wstring(L"/tmp") : config.winePrefix);
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    wchar_t name[17];
    swprintf(name, std::size(name), L"%016llx", static_cast<unsigned long long>(hash));
    return folder + kUsersPipes + L"\\" + name;
}

std::wstring BrowserCommandLine(const RuntimeConfig& config, const std::wstring& userDataFolder)
{
    const bool underWine = WineUnixFileName() != nullptr;
    std::wstring line = underWine ? std::wstring(kWineEngineLauncher) + L" "
            + Quoted(EnginePath(UsersPipePath(config, userDataFolder))) + L" " + Quoted(EnginePath(config.chromiumPath))
                                  : Quoted(config.chromiumPath);
    line += L" --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update"
            L" --disable-sync --remote-debugging-port=0 "
        + Quoted(L"--user-data-dir=" + EnginePath(userDataFolder));
    if (underWine) {
        line += L" --remote-debugging-pipe";
    }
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

namespace {

// Starts a program with no input and its output going nowhere: it must not hold on to
// the caller's pipes. Under Wine a Unix program yields no handle that follows it.
bool StartProgram(std::wstring commandLine, DWORD& error)
{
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
    // Wine gives a Unix program no process or thread and leaves in both handles whatever
    // its stack held, so closing them would close handles of the shell's own.
    if (WineUnixFileName() == nullptr) {
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    }
    return true;
}

// Under Wine the pipe is a FIFO of the host's, made once per folder by its mkfifo; the
// first open that finds none makes it. Read and write, so that no open waits for a
// reader; the Wine server holds the host's end and closes it with the process, however
// the process ends.
wil::unique_hfile OpenUsersPipe(const RuntimeConfig& config, const std::wstring& folder)
{
    const std::wstring pipe = UsersPipePath(config, folder);
    const std::wstring pipes = pipe.substr(0, pipe.find_last_of(L'\\'));
    if (!CreateDirectoryW(pipes.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return {};
    }
    const auto open = [&pipe] {
        return wil::unique_hfile(CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
            nullptr));
    };
    wil::unique_hfile held = open();
    if (held || GetLastError() != ERROR_FILE_NOT_FOUND) {
        return held;
    }
    // Two environments may make it at once: the second mkfifo fails, and both find it.
    DWORD error = 0;
    if (!StartProgram(L"Z:\\usr\\bin\\mkfifo -m 600 " + Quoted(EnginePath(pipe)), error)) {
        SetLastError(error);
        return {};
    }
    // The host's program cannot be waited for: its FIFO can.
    const ULONGLONG deadline = GetTickCount64() + kPipeMadeTimeoutMs;
    while (!(held = open()) && GetLastError() == ERROR_FILE_NOT_FOUND && GetTickCount64() < deadline) {
        Sleep(5);
    }
    return held;
}

} // namespace

// Under Wine the engine is a Unix process: CreateProcessW starts it but yields no
// handle that follows it, so the browser is known by its folder's DevToolsActivePort.
bool StartBrowserProcess(const RuntimeConfig& config, const std::wstring& folder, DWORD& error)
{
    return StartProgram(BrowserCommandLine(config, folder), error);
}

wil::unique_hfile HoldEngine(const RuntimeConfig& config, const std::wstring& folder)
{
    if (WineUnixFileName() == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return {};
    }
    return OpenUsersPipe(config, folder);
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
