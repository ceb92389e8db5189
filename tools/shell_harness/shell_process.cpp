#include "shell_process.h"

#include "window_class.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "text/ascii.h"
#include "text/win32_strings.h"
#include "process_launch.h"

namespace {

// Environment variable names compare without regard to case.
std::vector<std::wstring> EnvironmentWith(const EnvironmentOverrides& overrides)
{
    std::map<std::wstring, std::wstring> byName; // upper-case name -> "Name=value"
    if (LPWCH block = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            // Entries such as "=C:=C:\\" keep their leading '='.
            const size_t equals = text.find(L'=', 1);
            if (equals == std::wstring::npos) {
                continue;
            }
            byName[ToAsciiUpper(text.substr(0, equals))] = text;
        }
        FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : overrides) {
        if (value.empty()) {
            byName.erase(ToAsciiUpper(name));
        } else {
            byName[ToAsciiUpper(name)] = name + L"=" + value;
        }
    }
    std::vector<std::wstring> entries;
    for (auto& [name, entry] : byName) {
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        TerminateIfRunning();
        m_process = std::move(other.m_process);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ChildProcess::~ChildProcess() noexcept
{
    TerminateIfRunning();
}

bool ChildProcess::Running() const noexcept
{
    return m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) const noexcept
{
    if (!m_process || WaitForSingleObject(m_process.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(m_process.get(), &code)) {
        return std::nullopt;
    }
    return code;
}

void ChildProcess::TerminateIfRunning() noexcept
{
    if (Running()) {
        TerminateProcess(m_process.get(), 1);
        WaitForSingleObject(m_process.get(), 5000);
    }
}

ChildProcess StartProcess(
    const std::wstring& program, const EnvironmentOverrides& overrides, std::optional<WORD> showCommand)
{
    std::wstring block;
    for (const std::wstring& entry : EnvironmentWith(overrides)) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    std::optional<LaunchedProcess> launched
        = LaunchProcess(program, block.data(), nullptr, nullptr, nullptr, CREATE_UNICODE_ENVIRONMENT, showCommand);
    if (!launched) {
        return {};
    }
    return ChildProcess(std::move(launched->process), launched->id);
}

HWND FindShellWindow(DWORD processId)
{
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, kMainWindowClass, nullptr)) != nullptr) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == processId) {
            return window;
        }
    }
    return nullptr;
}

HWND WaitForShellWindow(const ChildProcess& process, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (process.Running()) {
        if (HWND window = FindShellWindow(process.Id())) {
            return window;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

std::wstring WindowCaption(HWND window)
{
    // GetWindowTextW on another process's window reads the stored caption without a
    // message, so a busy shell does not stall the caller.
    return TextFromGrowingBuffer([window](wchar_t* buffer, std::size_t capacity) {
        return static_cast<std::size_t>(std::max(GetWindowTextW(window, buffer, static_cast<int>(capacity)), 0));
    });
}
