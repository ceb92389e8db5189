// Runs the diagnostic tool lumora-identity (LUMORA_IDENTITY_TOOL, in the working
// directory of the test) and splits what it prints into lines.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_process_win.h"

namespace testing_tool {

struct ToolOutput {
    bool started = false;
    DWORD exitCode = 0;
    bool linesEndInCrLf = false;  // every line, the last one included
    std::vector<std::wstring> lines;
};

inline std::wstring FromUtf8(std::string_view bytes)
{
    if (bytes.empty()) {
        return {};
    }
    const int length = static_cast<int>(bytes.size());
    const int size =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), length, text.data(), size);
    return text;
}

inline ToolOutput RunIdentityTool()
{
    std::wstring directory(MAX_PATH, L'\0');
    directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
    const testing_process::ChildResult child =
        testing_process::RunAndCapture(L"\"" + directory + L"\\" LUMORA_IDENTITY_TOOL L"\"");

    ToolOutput result;
    result.started = child.started;
    result.exitCode = child.exitCode;
    const std::wstring text = FromUtf8(child.output);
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

}  // namespace testing_tool
