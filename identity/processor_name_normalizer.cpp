#include "identity/processor_name_normalizer.h"

#include <optional>
#include <string_view>
#include <utility>

#include "text/ascii.h"
#include "identity/missing_value.h"
#include "identity/whitespace.h"

// The rules are those of four ECMAScript expressions (case-insensitive unless noted):
//   noise  \(R\)|\(TM\)|@[\d\.,]+ghz|processor|cpu|series|generation
//   Intel  (intel)[^\w\d]*.*?(i[3579])[\s\-]*([0-9]{3,5}[a-zA-Z]?)
//   Ryzen  (amd)?[^\w\d]*?(ryzen)[^\w\d]*([0-9]{1,2})[^\w\d]*([0-9]{3,4}[a-zA-Z]?)
//   model  ([A-Za-z0-9\-]+[0-9][A-Za-z]?$)   (case-sensitive)
// matched by hand with the classic locale's classes and ASCII case folding. A
// backtracking engine recurses per character and needs quadratic time on repeated
// words; these scanners keep to one pass and constant stack for any length.

namespace {

constexpr std::size_t kNoMatch = std::wstring_view::npos;

// [^\w\d]: anything but an ASCII letter, a digit or the underscore.
bool IsNonWordUnit(wchar_t unit) noexcept
{
    return !IsAsciiLetterOrDigit(unit) && unit != L'_';
}

// What "." does not match.
bool IsLineTerminator(wchar_t unit) noexcept
{
    return unit == L'\n' || unit == L'\r' || unit == 0x2028 || unit == 0x2029;
}

// [\s\-]: the classic locale's white space, or a hyphen.
bool IsSpaceOrHyphen(wchar_t unit) noexcept
{
    return unit == L' ' || (unit >= L'\t' && unit <= L'\r') || unit == L'-';
}

bool IsDigitDotOrComma(wchar_t unit) noexcept
{
    return IsAsciiDigit(unit) || unit == L'.' || unit == L',';
}

bool IsModelTokenUnit(wchar_t unit) noexcept
{
    return IsAsciiLetterOrDigit(unit) || unit == L'-';
}

// Case-insensitive match of a lower-case ASCII word at pos.
bool MatchesAt(std::wstring_view text, std::size_t pos, std::wstring_view word) noexcept
{
    if (pos > text.size() || text.size() - pos < word.size()) {
        return false;
    }
    for (std::size_t k = 0; k < word.size(); ++k) {
        if (AsciiLower(text[pos + k]) != word[k]) {
            return false;
        }
    }
    return true;
}

std::size_t FindWord(std::wstring_view text, std::size_t from, std::wstring_view word) noexcept
{
    for (std::size_t pos = from; pos < text.size(); ++pos) {
        if (MatchesAt(text, pos, word)) {
            return pos;
        }
    }
    return kNoMatch;
}

template <typename Predicate>
std::size_t SkipWhile(std::wstring_view text, std::size_t pos, Predicate predicate) noexcept
{
    while (pos < text.size() && predicate(text[pos])) {
        ++pos;
    }
    return pos;
}

// [0-9]{minDigits,maxDigits}[a-zA-Z]? at pos, greedy: the end of the model, or kNoMatch.
std::size_t ModelNumberEnd(
    std::wstring_view text, std::size_t pos, std::size_t minDigits, std::size_t maxDigits) noexcept
{
    std::size_t end = pos;
    while (end < text.size() && end - pos < maxDigits && IsAsciiDigit(text[end])) {
        ++end;
    }
    if (end - pos < minDigits) {
        return kNoMatch;
    }
    if (end < text.size() && IsAsciiLetter(text[end])) {
        ++end;
    }
    return end;
}

// End of the noise match that starts at pos, or kNoMatch. The alternatives begin with
// different characters ("(R)" and "(TM)" differ in the second), so the first character
// picks the one that can match.
std::size_t NoiseMatchEnd(std::wstring_view text, std::size_t pos) noexcept
{
    const auto wordEnd
        = [&](std::wstring_view word) { return MatchesAt(text, pos, word) ? pos + word.size() : kNoMatch; };
    switch (AsciiLower(text[pos])) {
    case L'(': {
        const std::size_t end = wordEnd(L"(r)");
        return end != kNoMatch ? end : wordEnd(L"(tm)");
    }
    case L'@': {
        // A shorter run would leave a digit, dot or comma where "ghz" must begin.
        const std::size_t runEnd = SkipWhile(text, pos + 1, IsDigitDotOrComma);
        return runEnd > pos + 1 && MatchesAt(text, runEnd, L"ghz") ? runEnd + 3 : kNoMatch;
    }
    case L'p':
        return wordEnd(L"processor");
    case L'c':
        return wordEnd(L"cpu");
    case L's':
        return wordEnd(L"series");
    case L'g':
        return wordEnd(L"generation");
    default:
        return kNoMatch;
    }
}

std::wstring ReplaceNoiseWithBlanks(std::wstring_view text)
{
    std::wstring cleaned;
    cleaned.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = NoiseMatchEnd(text, pos);
        if (end == kNoMatch) {
            cleaned.push_back(text[pos]);
            ++pos;
        } else {
            cleaned.push_back(L' ');
            pos = end;
        }
    }
    return cleaned;
}

// After an "intel" and its run of non-word units ending at p, the lazy ".*?" lets the
// family token start anywhere from p up to the next line terminator; giving back units
// of the non-word run offers no new start, since none of them is an "i". Whether a
// family token at q is followed by a model depends on q alone, so the stretch from p to
// the terminator, once tried without success, fails again for every later "intel"
// whose run ends inside it: each unit is tried at most once.
std::optional<std::wstring> MatchIntelLabel(std::wstring_view text)
{
    std::size_t triedEnd = 0;
    for (std::size_t start = FindWord(text, 0, L"intel"); start != kNoMatch;
         start = FindWord(text, start + 1, L"intel")) {
        const std::size_t from = SkipWhile(text, start + 5, IsNonWordUnit);
        if (from < triedEnd) {
            continue;
        }
        std::size_t family = from;
        for (; family < text.size() && !IsLineTerminator(text[family]); ++family) {
            if (family + 1 >= text.size() || AsciiLower(text[family]) != L'i') {
                continue;
            }
            const wchar_t familyDigit = text[family + 1];
            if (familyDigit != L'3' && familyDigit != L'5' && familyDigit != L'7' && familyDigit != L'9') {
                continue;
            }
            // The separator run is taken whole: a digit cannot stand where a blank or hyphen was.
            const std::size_t model = SkipWhile(text, family + 2, IsSpaceOrHyphen);
            const std::size_t modelEnd = ModelNumberEnd(text, model, 3, 5);
            if (modelEnd != kNoMatch) {
                std::wstring label = L"Intel ";
                label.append(text.substr(family, 2));
                label.push_back(L'-');
                label.append(ToAsciiUpper(text.substr(model, modelEnd - model)));
                return label;
            }
        }
        triedEnd = family;
    }
    return std::nullopt;
}

// The earliest start of the expression always uses the first "ryzen" whose tail matches:
// an "amd" or non-word run before a "ryzen" cannot reach past it, since "ryzen" begins
// with a word character, so a start before the first such "ryzen" can only lead to it.
std::optional<std::wstring> MatchRyzenLabel(std::wstring_view text)
{
    for (std::size_t start = FindWord(text, 0, L"ryzen"); start != kNoMatch;
         start = FindWord(text, start + 1, L"ryzen")) {
        const std::size_t series = SkipWhile(text, start + 5, IsNonWordUnit);
        // [0-9]{1,2} is greedy: two digits first, then one.
        for (std::size_t seriesLength = 2; seriesLength >= 1; --seriesLength) {
            if (series + seriesLength > text.size() || !IsAsciiDigit(text[series])
                || !IsAsciiDigit(text[series + seriesLength - 1])) {
                continue;
            }
            const std::size_t model = SkipWhile(text, series + seriesLength, IsNonWordUnit);
            const std::size_t modelEnd = ModelNumberEnd(text, model, 3, 4);
            if (modelEnd != kNoMatch) {
                std::wstring label = L"AMD Ryzen ";
                label.append(text.substr(series, seriesLength));
                label.push_back(L' ');
                label.append(ToAsciiUpper(text.substr(model, modelEnd - model)));
                return label;
            }
        }
    }
    return std::nullopt;
}

// The expression is anchored at the end, so only the final run of [A-Za-z0-9-] can
// match, and its earliest start is the start of that run.
std::optional<std::wstring> MatchModelToken(std::wstring_view text)
{
    std::size_t start = text.size();
    while (start > 0 && IsModelTokenUnit(text[start - 1])) {
        --start;
    }
    const std::wstring_view run = text.substr(start);
    const bool endsInDigit = run.size() >= 2 && IsAsciiDigit(run.back());
    const bool endsInDigitAndLetter = run.size() >= 3 && IsAsciiLetter(run.back()) && IsAsciiDigit(run[run.size() - 2]);
    if (endsInDigit || endsInDigitAndLetter) {
        return std::wstring(run);
    }
    return std::nullopt;
}

} // namespace

std::wstring NormalizeProcessorName(const std::wstring& name)
{
    if (name.empty() || IsMissingValue(name)) {
        return std::wstring(kMissingValue);
    }
    const std::wstring working = ReplaceNoiseWithBlanks(name);
    if (auto label = MatchIntelLabel(working)) {
        return *std::move(label);
    }
    if (auto label = MatchRyzenLabel(working)) {
        return *std::move(label);
    }
    if (auto token = MatchModelToken(working)) {
        return *std::move(token);
    }
    std::wstring trimmed = TrimWhitespace(working);
    if (trimmed.empty()) {
        return std::wstring(kMissingValue);
    }
    if (trimmed.size() > kMaxFallbackProcessorNameLength) {
        trimmed.resize(kMaxFallbackProcessorNameLength);
    }
    return trimmed;
}
