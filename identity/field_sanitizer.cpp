#include "identity/field_sanitizer.h"

#include <cstdint>

#include "text/ascii.h"
#include "identity/character_class.h"
#include "identity/missing_value.h"

namespace {

enum class UnitClass { LetterOrDigit, Hyphen, Break, Other };

// Bit (c - 0x20) is set for each break character c in U+0020..U+005F:
// space ( ) , . / : ; @ \ _
constexpr std::uint64_t kBreakMask = 0x900000010C00D301ULL;

bool IsLatin1LetterOrDigit(wchar_t unit) noexcept
{
    if (IsAsciiLetterOrDigit(unit)) {
        return true;
    }
    switch (unit) {
    case 0x00AA:
    case 0x00B5:
    case 0x00BA:
    case 0x00B2:
    case 0x00B3:
    case 0x00B9:
        return true;
    case 0x00D7:
    case 0x00F7:
        return false;
    default:
        return unit >= 0x00C0 && unit <= 0x00FF;
    }
}

UnitClass ClassifyUnit(wchar_t unit) noexcept
{
    const auto value = static_cast<std::uint32_t>(unit);
    if (value > 0xFF) {
        return IsLetterOrDigitAboveLatin1(unit) ? UnitClass::LetterOrDigit : UnitClass::Other;
    }
    if (IsLatin1LetterOrDigit(unit)) {
        return UnitClass::LetterOrDigit;
    }
    if (unit == L'-') {
        return UnitClass::Hyphen;
    }
    if (unit == L'\t' || (value >= 0x20 && value <= 0x5F && ((kBreakMask >> (value - 0x20)) & 1) != 0)) {
        return UnitClass::Break;
    }
    return UnitClass::Other;
}

// Letters, digits and hyphens stay; each break becomes one blank; the rest goes.
std::wstring MapUnits(std::wstring_view value)
{
    std::wstring mapped;
    mapped.reserve(value.size());
    for (const wchar_t unit : value) {
        switch (ClassifyUnit(unit)) {
        case UnitClass::LetterOrDigit:
        case UnitClass::Hyphen:
            mapped.push_back(unit);
            break;
        case UnitClass::Break:
            mapped.push_back(L' ');
            break;
        case UnitClass::Other:
            break;
        }
    }
    return mapped;
}

// No blank or hyphen at the start, no doubled blank or hyphen, no hyphen after a blank.
std::wstring CollapseSeparators(std::wstring_view mapped)
{
    std::wstring collapsed;
    collapsed.reserve(mapped.size());
    for (const wchar_t unit : mapped) {
        if (unit == L' ') {
            if (collapsed.empty() || collapsed.back() == L' ') {
                continue;
            }
        } else if (unit == L'-') {
            if (collapsed.empty() || collapsed.back() == L'-' || collapsed.back() == L' ') {
                continue;
            }
        }
        collapsed.push_back(unit);
    }
    return collapsed;
}

std::wstring TrimSeparators(std::wstring_view collapsed)
{
    const std::size_t first = collapsed.find_first_not_of(L" -");
    if (first == std::wstring_view::npos) {
        return std::wstring(kMissingValue);
    }
    const std::size_t last = collapsed.find_last_not_of(L" -");
    return std::wstring(collapsed.substr(first, last - first + 1));
}

} // namespace

std::wstring SanitizeUserAgentField(std::wstring_view value)
{
    return TrimSeparators(CollapseSeparators(MapUnits(value)));
}
