// NormalizeProcessorName against the rules carried out by std::wregex.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "identity/processor_name_normalizer.h"
#include "processor_name_regex_reference.h"
#include "utf8_text.h"

namespace {

// True when the platform's std::wregex puts the unit into "\w", "\d" or "\s" otherwise
// than the classic locale does (never on glibc; Unicode letters, digits and spaces on
// the Windows build).
class PlatformClassVariance {
public:
    bool Contains(const std::wstring& text)
    {
        for (const wchar_t unit : text) {
            if (Differs(unit)) {
                return true;
            }
        }
        return false;
    }

private:
    bool Differs(wchar_t unit)
    {
        const auto known = m_cache.find(unit);
        if (known != m_cache.end()) {
            return known->second;
        }
        const std::wstring single(1, unit);
        bool differs = false;
        for (std::size_t k = 0; k < m_platform.size(); ++k) {
            differs = differs || std::regex_match(single, m_platform[k]) != std::regex_match(single, m_classic[k]);
        }
        m_cache.emplace(unit, differs);
        return differs;
    }

    std::array<std::wregex, 3> m_platform{std::wregex(L"[\\w]"), std::wregex(L"[\\d]"), std::wregex(L"[\\s]")};
    std::array<reference::ClassicNormalizer::Regex, 3> m_classic{reference::ClassicNormalizer::Regex(L"[\\w]"),
        reference::ClassicNormalizer::Regex(L"[\\d]"), reference::ClassicNormalizer::Regex(L"[\\s]")};
    std::unordered_map<wchar_t, bool> m_cache;
};

// Every input must give what the classic rules give, and what std::wregex gives unless
// the input holds a unit whose class the platform's tables decide otherwise.
class EquivalenceCheck {
public:
    void Check(const std::wstring& input)
    {
        const std::wstring actual = NormalizeProcessorName(input);
        ++m_checked;
        const std::wstring classic = m_classic(input);
        if (actual != classic) {
            ADD_FAILURE() << "classic rules differ for \"" << Escaped(input) << "\": got \"" << Escaped(actual)
                          << "\", expected \"" << Escaped(classic) << "\"";
            return;
        }
        const std::wstring platform = m_platform(input);
        if (actual == platform) {
            return;
        }
        if (m_variance.Contains(input)) {
            ++m_platformVariances;
            return;
        }
        ADD_FAILURE() << "std::wregex differs for \"" << Escaped(input) << "\": got \"" << Escaped(actual)
                      << "\", expected \"" << Escaped(platform) << "\"";
    }

    std::size_t Checked() const { return m_checked; }
    std::size_t PlatformVariances() const { return m_platformVariances; }

    static std::string Escaped(const std::wstring& text)
    {
        std::string escaped;
        for (const wchar_t unit : text) {
            const auto value = static_cast<std::uint32_t>(unit);
            if (value >= 0x20 && value < 0x7F && unit != L'\\' && unit != L'"') {
                escaped.push_back(static_cast<char>(unit));
            } else {
                char code[16];
                std::snprintf(code, sizeof code, "\\u{%X}", static_cast<unsigned>(value));
                escaped += code;
            }
        }
        return escaped;
    }

private:
    reference::PlatformNormalizer m_platform;
    reference::ClassicNormalizer m_classic;
    PlatformClassVariance m_variance;
    std::size_t m_checked = 0;
    std::size_t m_platformVariances = 0;
};

std::uint64_t SplitMix64(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Pieces of processor descriptions, whole and broken up, so that joined pieces also form
// the words across their borders; with separators of every class and units whose class
// or case folding differs between locales.
constexpr std::wstring_view kTokens[] = {
    L"intel",
    L"INTEL",
    L"Intel",
    L"int",
    L"el",
    L"i",
    L"I",
    L"i3",
    L"i5",
    L"I7",
    L"i9",
    L"i4",
    L"amd",
    L"AMD",
    L"am",
    L"d",
    L"ryzen",
    L"Ryzen",
    L"RYZEN",
    L"ryz",
    L"en",
    L"0",
    L"1",
    L"3",
    L"5",
    L"7",
    L"9",
    L"12",
    L"56",
    L"123",
    L"1165",
    L"12345",
    L"123456",
    L"-",
    L"--",
    L" ",
    L"  ",
    L"\t",
    L"\n",
    L"\r",
    L"\v",
    L"\f",
    L"_",
    L".",
    L",",
    L"@",
    L"@2.60",
    L"ghz",
    L"GHz",
    L"GHZ",
    L"(R)",
    L"(r)",
    L"(tm)",
    L"(TM)",
    L"(",
    L")",
    L"R",
    L"TM",
    L"cpu",
    L"CPU",
    L"pro",
    L"processor",
    L"cessor",
    L"series",
    L"generation",
    L"Gen",
    L"PRO",
    L"a",
    L"G",
    L"H",
    L"U",
    L"x",
    L"Z",
    L"/",
    L"w/",
    L"\u00e9",
    L"\u00a0",
    L"\u2028",
    L"\u2029",
    L"\u0085",
    L"\u3000",
    L"\u00b2",
    L"\u0661",
    L"\u0966",
    L"\u0130",
    L"\u0131",
    L"\u017f",
    L"\u212a",
    L"\u0399",
    L"\U0001F600",
};

// Smaller alphabets around each family rule, so that near misses of its expression
// come up often.
constexpr std::wstring_view kIntelTokens[] = {
    L"intel",
    L"Intel ",
    L"INTEL",
    L"i",
    L"I",
    L"i3",
    L"i5 ",
    L"I7",
    L"i7-",
    L"i9",
    L"i4",
    L"7",
    L"12",
    L"123",
    L"1165",
    L"8550U",
    L"12345",
    L"123456",
    L"G",
    L"u",
    L"-",
    L" ",
    L"\t",
    L"\n",
    L"\r",
    L"\v",
    L"\u2028",
    L"\u00a0",
    L"\u3000",
    L"_",
    L".",
    L"(R)",
    L"cpu",
    L"x",
};
constexpr std::wstring_view kRyzenTokens[] = {
    L"amd",
    L"AMD",
    L"ryzen",
    L"Ryzen",
    L"RYZEN",
    L"ryz",
    L"1",
    L"5",
    L"7",
    L"12",
    L"56",
    L"123",
    L"5800",
    L"56000",
    L"H",
    L"x",
    L"S",
    L"-",
    L" ",
    L"\t",
    L"\n",
    L"_",
    L".",
    L"/",
    L"PRO",
    L"\u00e9",
    L"\u00b2",
    L"\u0661",
    L"(TM)",
    L"series",
};

template <std::size_t Count>
std::wstring JoinedTokens(std::uint64_t& state, const std::wstring_view (&tokens)[Count])
{
    const std::size_t tokenCount = 1 + SplitMix64(state) % 14;
    std::wstring input;
    for (std::size_t k = 0; k < tokenCount; ++k) {
        input += tokens[SplitMix64(state) % Count];
    }
    return input;
}

std::wstring GeneratedInput(std::uint64_t& state)
{
    switch (SplitMix64(state) % 3) {
    case 0:
        return JoinedTokens(state, kIntelTokens);
    case 1:
        return JoinedTokens(state, kRyzenTokens);
    default:
        return JoinedTokens(state, kTokens);
    }
}

#ifdef _WIN32
// Bounded for the run under Wine; the native build checks many more.
constexpr std::size_t kGeneratedInputCount = 150'000;
#else
constexpr std::size_t kGeneratedInputCount = 300'000;
#endif

TEST(ProcessorNameRegexEquivalence, MatchesTheEngineOnEveryCorpusLine)
{
    EquivalenceCheck check;
    for (const char* file : {"cpu_names.txt", "cpu_names_padded_raw.txt"}) {
        const auto lines = testing_text::ReadUtf8Lines(std::string(LUMORA_CORPUS_DIR) + "/" + file);
        ASSERT_GT(lines.size(), 1000U) << file;
        for (const std::wstring& line : lines) {
            check.Check(line);
        }
    }
    EXPECT_EQ(check.PlatformVariances(), 0U);
}

TEST(ProcessorNameRegexEquivalence, MatchesTheEngineOnGeneratedInputs)
{
    EquivalenceCheck check;
    std::uint64_t state = 0x4C756D6F7261ULL;
    for (std::size_t k = 0; k < kGeneratedInputCount && !HasFailure(); ++k) {
        check.Check(GeneratedInput(state));
    }
    EXPECT_EQ(check.Checked(), kGeneratedInputCount);
    RecordProperty("platform_class_variances", static_cast<int>(check.PlatformVariances()));
    if (sizeof(wchar_t) == 4) {
        // glibc's "C" locale has exactly the classic classes.
        EXPECT_EQ(check.PlatformVariances(), 0U);
    }
}

// The classic classes are the rules' own: outside ASCII no unit is a word character, a
// digit or white space to them, whatever Windows' C runtime says of it.
TEST(ProcessorNameRegexEquivalence, ClassicClassesDecideOutsideAscii)
{
    const reference::ClassicNormalizer classic;
    const struct {
        const wchar_t* input;
        const wchar_t* expected;
    } cases[] = {
        {L"AMD Ryzen\u00e9 7 5800H", L"AMD Ryzen 7 5800H"},
        {L"AMD Ryzen 7\u00b25800H", L"AMD Ryzen 7 5800H"},
        {L"Intel Core i7\u00a08550U", L"8550U"},
        {L"Intel Core i7\u30008550U x", L"Intel Core i7\u30008550U x"},
        {L"Intel i7\v-\f8550U", L"Intel i7-8550U"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(NormalizeProcessorName(row.input), row.expected) << EquivalenceCheck::Escaped(row.input);
        EXPECT_EQ(classic(row.input), row.expected) << EquivalenceCheck::Escaped(row.input);
    }
}

} // namespace
