// The mark of a value that is missing or unreadable, which every probe returns on
// failure. All text is UTF-16 on Windows (wchar_t); the native build uses the same code
// on 32-bit wchar_t.
#pragma once

#include <string_view>

// The system-wide mark for a value that is missing or unreadable.
inline constexpr std::wstring_view kMissingValue{L"-"};

// True when the value is exactly kMissingValue (one hyphen-minus).
inline bool IsMissingValue(std::wstring_view value) noexcept
{
    return value == kMissingValue;
}
