#include "process_launch.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct AttributeListDeleter {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const noexcept { DeleteProcThreadAttributeList(list); }
};

// A Windows program starts with "MZ"; anything else is a Unix program that Wine runs.
bool IsWindowsImage(const std::wstring& program)
{
    const wil::unique_hfile file(CreateFileW(
        program.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    char magic[2] = {};
    DWORD read = 0;
    return file && ReadFile(file.get(), magic, sizeof magic, &read, nullptr) && read == sizeof magic && magic[0] == 'M'
        && magic[1] == 'Z';
}

} // namespace

std::optional<LaunchedProcess> LaunchProcess(const std::wstring& program, wchar_t* environment, HANDLE input,
    HANDLE output, HANDLE error, DWORD creationFlags, std::optional<WORD> showCommand, const std::wstring& arguments)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const wil::unique_hfile nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        &inheritable, OPEN_EXISTING, 0, nullptr));
    if (!nul) {
        return std::nullopt;
    }
    input = input ? input : nul.get();
    output = output ? output : nul.get();
    error = error ? error : nul.get();

    // Only the standard handles go to the child; each listed once.
    std::vector<HANDLE> inherited{nul.get()};
    for (HANDLE handle : {input, output, error}) {
        if (std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
            inherited.push_back(handle);
        }
    }
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<BYTE> storage(size);
    auto* rawList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (!InitializeProcThreadAttributeList(rawList, 1, 0, &size)) {
        return std::nullopt;
    }
    const std::unique_ptr<_PROC_THREAD_ATTRIBUTE_LIST, AttributeListDeleter> list(rawList);
    if (!UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
            inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
        return std::nullopt;
    }

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = error;
    if (showCommand) {
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = *showCommand;
    }
    startup.lpAttributeList = list.get();
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty()) {
        commandLine += L' ';
        commandLine += arguments;
    }
    const bool windowsImage = IsWindowsImage(program);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
            creationFlags | EXTENDED_STARTUPINFO_PRESENT, environment, nullptr, &startup.StartupInfo, &info)) {
        return std::nullopt;
    }
    if (!windowsImage) {
        // Wine starts a Unix program without a process or thread of its own and leaves
        // in both handles whatever its stack held: closing them would close one of ours.
        return LaunchedProcess{};
    }
    CloseHandle(info.hThread);
    return LaunchedProcess{wil::unique_handle(info.hProcess), info.dwProcessId};
}
