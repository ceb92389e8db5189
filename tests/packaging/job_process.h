// Running a program to the end of all its work. An NSIS uninstaller hands its work to
// a copy of itself in the temporary folder and exits at once, so waiting for the
// process is not enough: the program runs in a job, and it has finished once the job
// holds no process. The exit code of the work is then the copy's, since the program
// itself ended with 0 long before.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "wil/resource.h"

class JobProcess {
public:
    JobProcess() noexcept = default;
    JobProcess(const JobProcess&) = delete;
    JobProcess& operator=(const JobProcess&) = delete;
    // Whatever still runs in the job when it goes (a timeout, a failed test) ends with it.
    ~JobProcess() = default;

    // Starts `commandLine` (program and arguments) in a new job, with our environment
    // and the NUL device as its standard handles; false when it could not start (the
    // step that failed and its error on standard error, the error also as the last one).
    bool Start(const std::wstring& commandLine);
    // Once every process of the job has ended: the program's exit code, or, when that
    // is 0, the first non-zero one of the copies of itself that it started and that were
    // seen running; nothing when the timeout passed first.
    std::optional<DWORD> WaitUntilEmpty(std::chrono::milliseconds timeout);
    // The processes the job holds now: the program and everything it started. A copy
    // of the program among them is kept open, so that its exit code can be read later.
    std::vector<DWORD> ProcessIds() const;

private:
    void KeepStarted(DWORD processId) const;
    // Sorts the started processes that name their program by now: copies are kept.
    void ClassifyStarted() const;

    wil::unique_handle m_port;
    wil::unique_handle m_job;
    wil::unique_handle m_process;
    std::string m_programBytes;
    mutable std::vector<DWORD> m_seen;
    mutable std::vector<wil::unique_handle> m_unclassified;
    mutable std::vector<wil::unique_handle> m_copies;
};

// Start and WaitUntilEmpty in one; nothing when the program could not start or the
// timeout passed (then the job's processes are ended).
std::optional<DWORD> RunUntilJobIsEmpty(const std::wstring& commandLine, std::chrono::milliseconds timeout);
