// Runs the diagnostic tool lumora-identity (LUMORA_IDENTITY_TOOL, in the working
// directory of the test) and splits what it prints into lines.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"
#include "text/win32_strings.h"
#include "program_output.h"

namespace testing_tool {

struct ToolOutput {
    bool started = false;
    DWORD startError = 0; // the Win32 error when it did not start, or did not end in time
    DWORD exitCode = 0;
    bool linesEndInCrLf = false; // every line, the last one included
    std::vector<std::wstring> lines;
    std::string standardError; // as written
};

// Far beyond the tool's run, WMI start-up in a new prefix included.
inline constexpr std::chrono::milliseconds kToolTimeout{120'000};

// `currentFolder`, when given, is the current folder the tool starts in.
inline ToolOutput RunIdentityTool(const std::wstring& currentFolder = {})
{
    const std::wstring directory = TextFromGrowingBuffer([](wchar_t* buffer, std::size_t capacity) {
        return GetCurrentDirectoryW(static_cast<DWORD>(capacity), buffer);
    });
    // The tool inherits this process's current folder.
    if (!currentFolder.empty()) {
        SetCurrentDirectoryW(currentFolder.c_str());
    }
    const std::optional<ProgramOutput> child = RunProgram(directory + L"\\" LUMORA_IDENTITY_TOOL, kToolTimeout);
    if (!currentFolder.empty()) {
        SetCurrentDirectoryW(directory.c_str());
    }

    ToolOutput result;
    if (!child) {
        result.startError = GetLastError();
        return result;
    }
    result.started = true;
    result.exitCode = child->exitCode;
    result.standardError = child->standardError;
    // Output that is not valid UTF-8 yields no lines at all.
    const std::wstring text = WideFromValidUtf8(child->standardOutput).value_or(std::wstring());
    result.linesEndInCrLf = text.ends_with(L"\r\n");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool loneLf = text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r');
        const bool loneCr = text[i] == L'\r' && (i + 1 == text.size() || text[i + 1] != L'\n');
        if (loneLf || loneCr) {
            result.linesEndInCrLf = false;
        }
    }
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) {
            result.lines.push_back(text.substr(start));
            break;
        }
        result.lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return result;
}

// The text after "<label>: " on the line that starts with it; nothing when no line does.
inline std::optional<std::wstring> LabelledValue(const ToolOutput& output, std::wstring_view label)
{
    const std::wstring prefix = std::wstring(label) + L": ";
    for (const std::wstring& line : output.lines) {
        if (line.starts_with(prefix)) {
            return line.substr(prefix.size());
        }
    }
    return std::nullopt;
}

} // namespace testing_tool
