#include "engine_processes.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "temporary_files.h"
#include "test_host.h"
#include "text/utf8.h"
#include "wil/resource.h"

namespace {

// The whole file, or nothing when it cannot be read.
std::optional<std::string> FileText(const std::wstring& path)
{
    const wil::unique_hfile file(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char text[512];
    DWORD read = 0;
    if (!file || !ReadFile(file.get(), text, sizeof text, &read, nullptr)) {
        return std::nullopt;
    }
    return std::string(text, read);
}

// The folder as the host names it, for a pattern or a path in a host command.
std::optional<std::wstring> HostFolder(const std::wstring& folder)
{
    std::wstring host = HostPath(folder);
    if (host.empty() || host.find_first_of(L"'\"") != std::wstring::npos) {
        return std::nullopt;
    }
    return host;
}

} // namespace

::testing::AssertionResult RunHostCommand(const std::wstring& command)
{
    if (!RunningUnderWine()) {
        return ::testing::AssertionFailure() << "the host's shell is Wine's host's";
    }
    const std::wstring done = NewTemporaryFile(L"lhc");
    const std::wstring hostDone = HostPath(done);
    if (done.empty() || hostDone.empty() || !DeleteFileW(done.c_str())) {
        return ::testing::AssertionFailure() << "no temporary file";
    }
    // The status comes in whole: it is written aside and renamed.
    std::wstring line = L"Z:\\bin\\sh -c \"(" + command + L"); echo $? > '" + hostDone + L".part'; mv '" + hostDone
        + L".part' '" + hostDone + L"'\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
        return ::testing::AssertionFailure() << "cannot start the host's shell, error " << GetLastError();
    }
    // Wine gives a Unix program no process or thread: the handles hold no handle of ours.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::optional<std::string> status;
    while (!(status = FileText(done))) {
        if (std::chrono::steady_clock::now() > deadline) {
            return ::testing::AssertionFailure() << "the host's shell did not finish";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    DeleteFileW(done.c_str());
    if (status->rfind("0", 0) != 0) {
        return ::testing::AssertionFailure()
            << "the host's command ended with status " << status->substr(0, status->find('\n'));
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult KillBrowserRenderers(const std::wstring& userDataFolder)
{
    const std::optional<std::wstring> folder = HostFolder(userDataFolder);
    if (!folder) {
        return ::testing::AssertionFailure() << "the folder has no host path";
    }
    // The renderers carry the folder on their command lines. The bracket keeps the
    // pattern from matching the shell that runs it.
    return RunHostCommand(L"pkill -KILL -f -- '[-]-type=renderer .*--user-data-dir=" + *folder + L"( |$)'");
}

::testing::AssertionResult KillBrowserProcess(const std::wstring& userDataFolder)
{
    const std::optional<std::wstring> folder = HostFolder(userDataFolder);
    if (!folder) {
        return ::testing::AssertionFailure() << "the folder has no host path";
    }
    // The profile lock is a link to "<host name>-<process id>" of the browser holding it.
    return RunHostCommand(L"pid=$(readlink '" + *folder + L"/SingletonLock') && kill -KILL ${pid##*-}");
}

std::optional<std::wstring> BrowserDevToolsPath(const std::wstring& userDataFolder)
{
    const std::optional<std::string> text = FileText(userDataFolder + L"\\DevToolsActivePort");
    if (!text) {
        return std::nullopt;
    }
    const std::size_t lineEnd = text->find('\n');
    if (lineEnd == std::string::npos) {
        return std::nullopt;
    }
    std::string path = text->substr(lineEnd + 1);
    path = path.substr(0, path.find_first_of("\r\n"));
    if (path.empty()) {
        return std::nullopt;
    }
    return WideFromUtf8(path);
}

// The host's processes that run on the folder (the browser and its helpers, each with
// "--user-data-dir=<folder>" among its arguments), read from the host's /proc: the
// folder is the test's alone, so none of another test is counted.
std::vector<std::wstring> EngineProcessesOn(const std::wstring& folder)
{
    const std::string argument = "--user-data-dir=" + Utf8FromWide(HostPath(folder));
    std::vector<std::wstring> found;
    WIN32_FIND_DATAW entry{};
    const HANDLE first = FindFirstFileW(L"Z:\\proc\\*", &entry);
    if (first == INVALID_HANDLE_VALUE) {
        return found;
    }
    const wil::unique_any<HANDLE, &FindClose> search(first);
    do {
        const std::wstring_view name = entry.cFileName;
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
            continue;
        }
        // A process that ends meanwhile has no command line left: it is not counted.
        const wil::unique_hfile file(CreateFileW((L"Z:\\proc\\" + std::wstring(name) + L"\\cmdline").c_str(),
            GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        std::string arguments;
        char chunk[4096];
        DWORD read = 0;
        while (file && ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
            arguments.append(chunk, read);
        }
        // The arguments are separated by NULs, the last one too.
        for (std::size_t start = 0; start < arguments.size();) {
            const std::size_t end = std::min(arguments.find('\0', start), arguments.size());
            if (std::string_view(arguments).substr(start, end - start) == argument) {
                found.emplace_back(name);
                break;
            }
            start = end + 1;
        }
    } while (FindNextFileW(search.get(), &entry));
    return found;
}

// Polls until no process runs on the folder; bounded only so that a browser left behind
// fails the case instead of hanging it. The processes still running then.
std::vector<std::wstring> EngineProcessesLeftOn(const std::wstring& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::vector<std::wstring> left = EngineProcessesOn(folder);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = EngineProcessesOn(folder);
    }
    return left;
}
