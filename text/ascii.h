// ASCII classes and case mapping, apart from any locale: the user agent's fields, the
// processor-name rules and the protocol texts (header names, URL schemes and hosts,
// HTML names) are defined over ASCII alone. Every other unit is left as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr bool IsAsciiUpper(wchar_t unit) noexcept
{
    return unit >= L'A' && unit <= L'Z';
}

constexpr bool IsAsciiLower(wchar_t unit) noexcept
{
    return unit >= L'a' && unit <= L'z';
}

constexpr bool IsAsciiLetter(wchar_t unit) noexcept
{
    return IsAsciiUpper(unit) || IsAsciiLower(unit);
}

constexpr bool IsAsciiDigit(wchar_t unit) noexcept
{
    return unit >= L'0' && unit <= L'9';
}

constexpr bool IsAsciiLetterOrDigit(wchar_t unit) noexcept
{
    return IsAsciiLetter(unit) || IsAsciiDigit(unit);
}

constexpr wchar_t AsciiLower(wchar_t unit) noexcept
{
    return IsAsciiUpper(unit) ? static_cast<wchar_t>(unit - L'A' + L'a') : unit;
}

constexpr wchar_t AsciiUpper(wchar_t unit) noexcept
{
    return IsAsciiLower(unit) ? static_cast<wchar_t>(unit - L'a' + L'A') : unit;
}

inline std::wstring ToAsciiLower(std::wstring_view text)
{
    std::wstring result(text);
    for (wchar_t& unit : result) {
        unit = AsciiLower(unit);
    }
    return result;
}

inline std::wstring ToAsciiUpper(std::wstring_view text)
{
    std::wstring result(text);
    for (wchar_t& unit : result) {
        unit = AsciiUpper(unit);
    }
    return result;
}

constexpr bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}
