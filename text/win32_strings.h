// Text from the Win32 calls that write into a caller's buffer, read whole however long
// it is: each such call has its own limit and its own answer when the buffer is short.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

// The text `write(buffer, capacity)` writes, in a buffer that grows until the text fits.
// `write` returns the length it wrote or, when the buffer is short, what the call says
// then: the capacity it needs, the capacity itself or the length it cut the text to. A
// result that leaves no unit to spare counts as cut, so every convention comes out whole.
template <typename Write>
std::wstring TextFromGrowingBuffer(Write write, std::size_t capacity = MAX_PATH)
{
    std::wstring text(std::max<std::size_t>(capacity, 2), L'\0');
    for (;;) {
        const std::size_t length = write(text.data(), text.size());
        if (length + 1 < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(std::max(length + 1, text.size() * 2));
    }
}

// The variable's value in this process's environment; nothing when it is not set or is
// empty (the system's call returns 0 for both).
std::optional<std::wstring> EnvironmentVariable(const wchar_t* name);

// The variable's value when it is set, even to the empty text; nothing when it is not.
std::optional<std::wstring> DefinedEnvironmentVariable(const wchar_t* name);

// The full path of a loaded module's file (null: the program's own); empty when the call
// fails.
std::wstring ModulePath(HMODULE module = nullptr);
