// The processor-name rules carried out literally with the standard library's ECMAScript
// engine: the yardstick for NormalizeProcessorName on inputs short enough for the
// engine's per-character recursion.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <string_view>

#include "text/ascii.h"
#include "identity/processor_name_normalizer.h"
#include "identity/missing_value.h"
#include "identity/whitespace.h"

namespace reference {

inline constexpr std::wstring_view kNoiseExpression{LR"(\(R\)|\(TM\)|@[\d\.,]+ghz|processor|cpu|series|generation)"};
inline constexpr std::wstring_view kIntelExpression{LR"((intel)[^\w\d]*.*?(i[3579])[\s\-]*([0-9]{3,5}[a-zA-Z]?))"};
inline constexpr std::wstring_view kRyzenExpression{
    LR"((amd)?[^\w\d]*?(ryzen)[^\w\d]*([0-9]{1,2})[^\w\d]*([0-9]{3,4}[a-zA-Z]?))"};
inline constexpr std::wstring_view kModelTokenExpression{LR"(([A-Za-z0-9\-]+[0-9][A-Za-z]?$))"};

static_assert(kNoiseExpression.size() == 57);
static_assert(kIntelExpression.size() == 55);
static_assert(kRyzenExpression.size() == 71);
static_assert(kModelTokenExpression.size() == 31);

// The classes of the classic locale as the rules define them: "\w", "\d" and "\s" hold
// ASCII characters only. The C runtime under the Windows build classifies wide
// characters by Unicode even in the "C" locale, so std::wregex there also counts "é"
// as a word character, "²" as a digit and U+00A0 as white space.
struct ClassicRegexTraits : std::regex_traits<wchar_t> {
    bool isctype(wchar_t unit, char_class_type classes) const
    {
        return static_cast<std::uint32_t>(unit) < 0x80 && std::regex_traits<wchar_t>::isctype(unit, classes);
    }
};

// The four expressions compiled once; the rules compile them on every call, which
// changes what they cost but not what they match.
template <typename Traits>
class Normalizer {
public:
    using Regex = std::basic_regex<wchar_t, Traits>;

    std::wstring operator()(const std::wstring& name) const
    {
        if (name.empty() || name == kMissingValue) {
            return std::wstring(kMissingValue);
        }
        const std::wstring working = std::regex_replace(name, m_noise, L" ");

        std::match_results<std::wstring::const_iterator> match;
        if (std::regex_search(working, match, m_intel)) {
            return L"Intel " + match.str(2) + L"-" + ToAsciiUpper(match.str(3));
        }
        if (std::regex_search(working, match, m_ryzen)) {
            return L"AMD Ryzen " + match.str(3) + L" " + ToAsciiUpper(match.str(4));
        }
        if (std::regex_search(working, match, m_modelToken)) {
            return match.str(1);
        }
        std::wstring trimmed = TrimWhitespace(working);
        if (trimmed.empty()) {
            return std::wstring(kMissingValue);
        }
        return trimmed.substr(0, kMaxFallbackProcessorNameLength);
    }

private:
    Regex m_noise{kNoiseExpression.data(), kNoiseExpression.size(), std::regex_constants::icase};
    Regex m_intel{kIntelExpression.data(), kIntelExpression.size(), std::regex_constants::icase};
    Regex m_ryzen{kRyzenExpression.data(), kRyzenExpression.size(), std::regex_constants::icase};
    Regex m_modelToken{kModelTokenExpression.data(), kModelTokenExpression.size(), std::regex_constants::ECMAScript};
};

using PlatformNormalizer = Normalizer<std::regex_traits<wchar_t>>;
using ClassicNormalizer = Normalizer<ClassicRegexTraits>;

} // namespace reference
