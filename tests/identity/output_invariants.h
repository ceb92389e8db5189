// What the sanitizer and the processor-name normaliser promise of every output, as
// checks shared by the unit tests, the fuzz regression cases and the fuzz targets.
// Each returns null when the promise holds, otherwise what was broken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/ascii.h"
#include "identity/character_class.h"
#include "identity/processor_name_normalizer.h"

namespace output_invariants {

// Letters and digits of the field classes, written as ranges apart from the
// sanitizer's own table.
inline bool IsFieldLetterOrDigit(wchar_t unit) noexcept
{
    const auto value = static_cast<std::uint32_t>(unit);
    if (value > 0xFF) {
        return IsLetterOrDigitAboveLatin1(unit);
    }
    constexpr std::uint32_t kRanges[][2] = {
        {0x30, 0x39},
        {0x41, 0x5A},
        {0x61, 0x7A},
        {0xAA, 0xAA},
        {0xB2, 0xB3},
        {0xB5, 0xB5},
        {0xB9, 0xBA},
        {0xC0, 0xD6},
        {0xD8, 0xF6},
        {0xF8, 0xFF},
    };
    for (const auto& range : kRanges) {
        if (value >= range[0] && value <= range[1]) {
            return true;
        }
    }
    return false;
}

inline std::wstring LettersAndDigits(std::wstring_view text)
{
    std::wstring kept;
    for (const wchar_t unit : text) {
        if (IsFieldLetterOrDigit(unit)) {
            kept.push_back(unit);
        }
    }
    return kept;
}

inline const char* SanitizedFieldFault(std::wstring_view input, std::wstring_view output)
{
    if (output.empty()) {
        return "empty field";
    }
    if (output == L"-") {
        return LettersAndDigits(input).empty() ? nullptr : "letters or digits lost";
    }
    for (const wchar_t unit : output) {
        if (unit != L' ' && unit != L'-' && !IsFieldLetterOrDigit(unit)) {
            return "unit other than a letter, digit, blank or hyphen";
        }
    }
    if (!IsFieldLetterOrDigit(output.front()) || !IsFieldLetterOrDigit(output.back())) {
        return "does not begin and end with a letter or digit";
    }
    for (const std::wstring_view pair :
        {std::wstring_view{L"  "}, std::wstring_view{L"--"}, std::wstring_view{L" -"}}) {
        if (output.find(pair) != std::wstring_view::npos) {
            return "doubled separator or hyphen after a blank";
        }
    }
    if (LettersAndDigits(output) != LettersAndDigits(input)) {
        return "letters or digits changed";
    }
    return nullptr;
}

// Digits, between minDigits and maxDigits of them, then at most one upper-case letter,
// making up the whole text.
inline bool IsModelNumber(std::wstring_view text, std::size_t minDigits, std::size_t maxDigits)
{
    std::size_t digits = 0;
    while (digits < text.size() && IsAsciiDigit(text[digits])) {
        ++digits;
    }
    if (digits < minDigits || digits > maxDigits) {
        return false;
    }
    const std::wstring_view rest = text.substr(digits);
    return rest.empty() || (rest.size() == 1 && IsAsciiUpper(rest[0]));
}

inline bool IsIntelLabel(std::wstring_view label)
{
    constexpr std::wstring_view kPrefix{L"Intel "};
    if (label.size() < kPrefix.size() + 3 || label.substr(0, kPrefix.size()) != kPrefix) {
        return false;
    }
    const std::wstring_view family = label.substr(kPrefix.size(), 3);
    return (family[0] == L'i' || family[0] == L'I')
        && std::wstring_view{L"3579"}.find(family[1]) != std::wstring_view::npos && family[2] == L'-'
        && IsModelNumber(label.substr(kPrefix.size() + 3), 3, 5);
}

inline bool IsRyzenLabel(std::wstring_view label)
{
    constexpr std::wstring_view kPrefix{L"AMD Ryzen "};
    if (label.substr(0, kPrefix.size()) != kPrefix) {
        return false;
    }
    const std::wstring_view rest = label.substr(kPrefix.size());
    const std::size_t blank = rest.find(L' ');
    if (blank == std::wstring_view::npos || blank < 1 || blank > 2) {
        return false;
    }
    for (std::size_t k = 0; k < blank; ++k) {
        if (!IsAsciiDigit(rest[k])) {
            return false;
        }
    }
    return IsModelNumber(rest.substr(blank + 1), 3, 4);
}

// [A-Za-z0-9-]+[0-9][A-Za-z]? as the whole text, standing at the end of the input.
inline bool IsModelTokenOf(std::wstring_view input, std::wstring_view label)
{
    for (const wchar_t unit : label) {
        if (!IsAsciiLetterOrDigit(unit) && unit != L'-') {
            return false;
        }
    }
    const bool endsInDigit = label.size() >= 2 && IsAsciiDigit(label.back());
    const bool endsInDigitAndLetter
        = label.size() >= 3 && IsAsciiLetter(label.back()) && IsAsciiDigit(label[label.size() - 2]);
    return (endsInDigit || endsInDigitAndLetter) && input.size() >= label.size()
        && input.substr(input.size() - label.size()) == label;
}

inline bool IsTrimmedUnit(wchar_t unit) noexcept
{
    return unit == L' ' || unit == L'\t' || unit == L'\r' || unit == L'\n';
}

// The text is trimmed before it is cut, so only a cut text can end in white space.
inline bool IsFallbackLabel(std::wstring_view label)
{
    return label.size() <= kMaxFallbackProcessorNameLength && !IsTrimmedUnit(label.front())
        && (!IsTrimmedUnit(label.back()) || label.size() == kMaxFallbackProcessorNameLength);
}

inline const char* ProcessorLabelFault(std::wstring_view input, std::wstring_view label)
{
    if (label.empty()) {
        return "empty label";
    }
    if (label == L"-" || IsIntelLabel(label) || IsRyzenLabel(label) || IsModelTokenOf(input, label)
        || IsFallbackLabel(label)) {
        return nullptr;
    }
    return "label of no allowed shape";
}

} // namespace output_invariants
