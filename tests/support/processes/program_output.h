// Runs a console program to its end and collects what it writes to standard output and
// standard error.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

struct ProgramOutput {
    std::string standardOutput; // the bytes as written
    std::string standardError;
    DWORD exitCode = 0;
};

// Nothing when the program cannot be started or does not end within the timeout.
std::optional<ProgramOutput> RunProgram(const std::wstring& program, std::chrono::milliseconds timeout);

// The text before the first line end (LF or CRLF), or the whole text without one.
std::string FirstLine(const std::string& text);
