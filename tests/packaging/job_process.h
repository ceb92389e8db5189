// Running a program to the end of all its work. An NSIS uninstaller hands its work to
// a copy of itself in the temporary folder and exits at once, so waiting for the
// process is not enough: the program runs in a job, and it has finished once the job
// holds no process.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

// Runs `commandLine` (program and arguments) with our environment and the NUL device
// as its standard handles. Returns the first process's exit code once every process of
// the job has ended; nothing when it could not start or the timeout passed (then the
// job's processes are ended).
std::optional<DWORD> RunUntilJobIsEmpty(const std::wstring& commandLine, std::chrono::milliseconds timeout);
