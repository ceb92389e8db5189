// Starting the shell (or any program) with an environment of our choosing, finding its
// main window and waiting for it to end.
#pragma once

#include <windows.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "wil/resource.h"

using EnvironmentOverrides = std::map<std::wstring, std::wstring>;

class ChildProcess {
public:
    ChildProcess() noexcept = default;
    ChildProcess(wil::unique_handle process, DWORD id) noexcept : m_process(std::move(process)), m_id(id) {}
    ChildProcess(ChildProcess&&) noexcept = default;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    // A process still running when its owner goes is ended, so no test leaves one behind.
    ~ChildProcess() noexcept;

    explicit operator bool() const noexcept { return static_cast<bool>(m_process); }
    // Lets the process run on past its owner.
    void Detach() noexcept { m_process.reset(); }
    HANDLE Handle() const noexcept { return m_process.get(); }
    DWORD Id() const noexcept { return m_id; }
    bool Running() const noexcept;
    // The exit code once the process has ended within the timeout.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout) const noexcept;

private:
    void TerminateIfRunning() noexcept;

    wil::unique_handle m_process;
    DWORD m_id = 0;
};

// Starts `program` with the caller's environment, where each variable named in
// `overrides` is set to its value, or removed when that value is empty, and with the
// show command, if one is given, in its start-up information.
ChildProcess StartProcess(
    const std::wstring& program, const EnvironmentOverrides& overrides, std::optional<WORD> showCommand = std::nullopt);

// The top-level window of class "Lumora" that belongs to the process, if any.
HWND FindShellWindow(DWORD processId);
// Polls until the process has a "Lumora" window, or it ended, or the timeout passed.
HWND WaitForShellWindow(const ChildProcess& process, std::chrono::milliseconds timeout);

std::wstring WindowCaption(HWND window);
