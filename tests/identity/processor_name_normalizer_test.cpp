/*
 * Feeds processor descriptions to NormalizeProcessorName and compares the short label that comes
 * back. The expected values show a chain of attempts: an Intel label, a Ryzen label, a model token
 * at the end of the text, and last the trimmed text cut to 40 code units, or "-" when nothing is
 * left. Noise such as "(R)" or "CPU" becomes a blank before the later attempts. Most tests hand a
 * table of rows to one shared checker, while the large inputs are built by repeating short pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "identity/processor_name_normalizer.h"

namespace {

// Holds bare pointers and owns nothing: the text must be null-terminated and outlive the check.
struct Row {
    const wchar_t* input;
    const wchar_t* expected;
};

// Makes wide input printable in a failure message; a unit outside printable ASCII becomes "?", so
// different inputs can look alike there.
std::string Narrow(const std::wstring& text)
{
    std::string narrow;
    for (const wchar_t unit : text) {
        narrow.push_back(unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?');
    }
    return narrow;
}

// Uses EXPECT rather than ASSERT, so one failing row doesn't hide the rows after it.
void ExpectRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        EXPECT_EQ(NormalizeProcessorName(row.input), row.expected) << "input: " << Narrow(row.input);
    }
}

std::wstring Repeated(std::wstring_view piece, std::size_t count)
{
    std::wstring text;
    text.reserve(piece.size() * count);
    for (std::size_t k = 0; k < count; ++k) {
        text += piece;
    }
    return text;
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Whole repetitions of the piece, about a mebibyte of code units in all.
std::wstring AboutAMebibyteOf(std::wstring_view piece)
{
    // The piece must not be empty, as its size is the divisor. The division rounds down, so
    // "(R)cpu" gives 174762 copies, 1048572 units; filling up to the full mebibyte would leave a
    // broken "(R)c" that is no longer pure noise.
    return Repeated(piece, kMiB / piece.size());
}

TEST(NormalizeProcessorName, WorkedExamples)
{
    // In "i7-1165G7" the model is 1165 plus one letter, so the last 7 is dropped. "i7-12" has too
    // few digits for the Intel rule and is picked up as the token at the end, without "Intel". In
    // the Pentium row the removed frequency leaves blanks after G4560, so no token stands at the
    // end and the whole text is kept, with one blank for each removed word beside the original
    // ones.
    ExpectRows({
        {L"Intel(R) Core(TM) i7-10750H CPU @ 2.60GHz", L"Intel i7-10750H"},
        {L"11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz", L"Intel i7-1165G"},
        {L"Intel(R) Core(TM) i7 CPU 920 @ 2.67GHz", L"Intel i7-920"},
        {L"intel core i5 7200u", L"Intel i5-7200U"},
        {L"INTEL(R) CORE(TM) I7-8700 CPU @ 3.20GHZ", L"Intel I7-8700"},
        {L"AMD Ryzen 7 5800H with Radeon Graphics", L"AMD Ryzen 7 5800H"},
        {L"AMD Ryzen 9 7950X 16-Core Processor", L"AMD Ryzen 9 7950X"},
        {L"amd ryzen 5 5600x", L"AMD Ryzen 5 5600X"},
        {L"Ryzen 5 5600X", L"AMD Ryzen 5 5600X"},
        {L"AMD Ryzen 7 7840HS w/ Radeon 780M Graphics", L"AMD Ryzen 7 7840H"},
        {L"Intel(R) Core(TM) Ultra 7 155H", L"155H"},
        {L"Intel Core i7-12", L"i7-12"},
        {L"AMD Ryzen 7 PRO 4750U with Radeon Graphics", L"AMD Ryzen 7 PRO 4750U with Radeon Graphi"},
        {L"Intel(R) Celeron(R) N4020 CPU @ 1.10GHz", L"Intel  Celeron  N4020   @ 1.10GHz"},
        {L"Intel(R) Pentium(R) CPU G4560 @3.50GHz", L"Intel  Pentium    G4560"},
        {L"CPU Processor", L"-"},
    });
}

TEST(NormalizeProcessorName, NothingLeftGivesTheMissingValue)
{
    // The last row consists of noise alone: it turns into blanks, trimming empties it, and the
    // missing mark results.
    ExpectRows({
        {L"", L"-"},
        {L"-", L"-"},
        {L" \t\r\n \n", L"-"},
        {L"(R)(tm)cpu PROCESSOR series Generation @2.6GHz", L"-"},
    });
}

TEST(NormalizeProcessorName, FamilyRules)
{
    // Intel models take 3 to 5 digits, Ryzen models 3 or 4, and a letter counts only directly
    // after the last digit taken, so 1234567U gives 12345. "Ryzen 5600" first tries series 56,
    // which leaves only 00, then falls back to series 5 and model 600. An underscore is a word
    // character, so "Ryzen_5" breaks the Ryzen rule and the end token 5600X is used. Line breaks
    // directly after "intel" are skipped, but a word before the break blocks the match.
    ExpectRows({
        // Intel goes first, and its words keep their fixed spelling.
        {L"AMD Ryzen 7 5800H and Intel i5-1135G7", L"Intel i5-1135G"},
        {L"AMD RYZEN 5 5600x", L"AMD Ryzen 5 5600X"},
        {L"RyZeN 7 5800h", L"AMD Ryzen 7 5800H"},
        // Family and model are joined by "-" whatever stands between them.
        {L"Intel i7 8550U", L"Intel i7-8550U"},
        {L"Intel i78550U", L"Intel i7-8550U"},
        {L"Intel i7 - -\t8550u", L"Intel i7-8550U"},
        {L"Intel i7\n8550U", L"Intel i7-8550U"},
        // Digit limits and the single letter.
        {L"Intel Core i7-123456", L"Intel i7-12345"},
        {L"Intel Core i7-1234567U", L"Intel i7-12345"},
        {L"Intel Core i9-12900KS", L"Intel i9-12900K"},
        {L"Ryzen 5 56000", L"AMD Ryzen 5 5600"},
        {L"Ryzen 5 560", L"AMD Ryzen 5 560"},
        {L"Ryzen 7 58", L"58"},
        // Two series digits are tried before one.
        {L"Ryzen 55600", L"AMD Ryzen 55 600"},
        {L"Ryzen 5600", L"AMD Ryzen 5 600"},
        {L"Ryzen5-5600X", L"AMD Ryzen 5 5600X"},
        {L"AMD_Ryzen 5 5600X", L"AMD Ryzen 5 5600X"},
        {L"Ryzen_5 5600X", L"5600X"},
        // Words inside longer words count.
        {L"Intelligent i5-1234", L"Intel i5-1234"},
        {L"Intel Pentium i3-330M", L"Intel i3-330M"},
        // The first family token followed by a model wins, after the first "intel" that has one.
        {L"Intel i4-1234 i5-5678", L"Intel i5-5678"},
        {L"Intel i5-12 i7-3456", L"Intel i7-3456"},
        {L"xi7-1234 Intel i9-5555", L"Intel i9-5555"},
        // "." stops at a line terminator, so the family token must stand on the line of "intel".
        {L"Intel Core\ni7-8550U", L"i7-8550U"},
        {L"Intel Core\r\ni7-8550U x", L"Intel Core\r\ni7-8550U x"},
        {L"Intel Core\u2028i7-8550U", L"i7-8550U"},
        {L"Intel\n\ni7-8550U", L"Intel i7-8550U"},
        {L"Intel Core\nIntel i5-1234 x", L"Intel i5-1234"},
        // A word between "ryzen" and the numbers defeats the rule for that "ryzen" only.
        {L"Ryzen Threadripper 3970X", L"3970X"},
        {L"Ryzen AI 9 365 / Ryzen 9 365", L"AMD Ryzen 9 365"},
    });
}

TEST(NormalizeProcessorName, NoiseRemoval)
{
    // A frequency goes only when digits follow "@" directly and "GHz" follows the digits directly;
    // a blank in either place keeps it. Words are replaced by a blank even inside longer ones, so
    // "Supercpuer" splits, but "Gen" isn't "Generation" and stays.
    ExpectRows({
        {L"Foo @2.60GHz", L"Foo"},
        {L"Foo @2,6ghz", L"Foo"},
        {L"Foo @ 2.60GHz", L"Foo @ 2.60GHz"},
        {L"Foo @GHz", L"Foo @GHz"},
        {L"Foo @2.60 GHz", L"Foo @2.60 GHz"},
        {L"Supercpuer", L"Super er"},
        {L"12th Gen Core", L"12th Gen Core"},
        {L"Core(R)X(tm)Y(T M)", L"Core X Y(T M)"},
        {L"Model 123 series", L"Model 123"},
    });
}

TEST(NormalizeProcessorName, ModelTokenAndFallback)
{
    // 51 units long, yet expected back whole: the 40-unit limit applies to the fallback text, not
    // to a model token.
    const std::wstring longToken = L"X" + std::wstring(48, L'-') + L"9A";
    const std::wstring forty = L"Vendor " + std::wstring(33, L'x');
    ASSERT_EQ(forty.size(), 40U);
    // A token needs at least one unit before its last digit, so "-1" counts but "1" and "1A"
    // don't. It must also touch the very end: "Model X100 " has a trailing blank and falls through
    // to the trimmed text. Trimming comes before the cut, so the last row, 41 units long, keeps
    // the blank at position 40. The temporary strings behind c_str() live until this whole call
    // ends.
    ExpectRows({
        {L"Zhaoxin KaiXian KX-6640MA@2.2+GHz", L"Zhaoxin KaiXian KX-6640MA@2.2+GHz"},
        {L"VIA Nano X2 L4350", L"L4350"},
        {L"Snapdragon 8cx Gen 3", L"Snapdragon 8cx Gen 3"},
        {L"Model X100 ", L"Model X100"},
        {L"Model X100\t", L"Model X100"},
        {L"Model a-b-1", L"a-b-1"},
        {L"Model -1", L"-1"},
        {L"Model 1", L"Model 1"},
        {L"Model 1A", L"Model 1A"},
        {L"Model 12AB", L"Model 12AB"},
        {L"  padded  text  ", L"padded  text"},
        {longToken.c_str(), longToken.c_str()},
        {forty.c_str(), forty.c_str()},
        {(forty + L"y").c_str(), forty.c_str()},
        {(L"\t " + forty + L"y \n").c_str(), forty.c_str()},
        {(forty.substr(0, 39) + L" y").c_str(), (forty.substr(0, 39) + L" ").c_str()},
    });
}

TEST(NormalizeProcessorName, NoBreakSpaceAndVerticalTabAreNotTrimmed)
{
    // Trimming removes only blank, tab, carriage return and line feed, a narrower set than the
    // white space accepted between an Intel family and its model, where a vertical tab passes.
    EXPECT_EQ(NormalizeProcessorName(L"\u00a0Acme\u00a0"), L"\u00a0Acme\u00a0");
    EXPECT_EQ(NormalizeProcessorName(L"\vAcme\v"), L"\vAcme\v");
}

TEST(NormalizeProcessorName, MebibyteInputs)
{
    // Long runs in which a rule can start or nearly match at a great many positions; a matcher
    // that recursed per unit or rescanned the rest from every start could exhaust the stack or
    // take far too long. The digits row returns its full mebibyte because it is one model token,
    // while the letters row falls back to 40 units.
    const struct {
        const char* shape;
        std::wstring input;
        std::wstring expected;
    } cases[] = {
        {"letters", std::wstring(kMiB, L'a'), std::wstring(40, L'a')},
        {"intel run", AboutAMebibyteOf(L"intel"), Repeated(L"intel", 8)},
        {"intel words", AboutAMebibyteOf(L"intel "), L"intel intel intel intel intel intel inte"},
        {"intel words and a model", AboutAMebibyteOf(L"intel ") + L"i7-8550U", L"Intel i7-8550U"},
        {"intel lines and a model", AboutAMebibyteOf(L"intel\n") + L"i5 1234", L"Intel i5-1234"},
        {"intel families without models", AboutAMebibyteOf(L"intel i7-12 "),
            L"intel i7-12 intel i7-12 intel i7-12 inte"},
        {"ryzen run", AboutAMebibyteOf(L"ryzen"), Repeated(L"ryzen", 8)},
        {"ryzen words and a model", AboutAMebibyteOf(L"ryzen ") + L"7 5800h", L"AMD Ryzen 7 5800H"},
        {"blanks", AboutAMebibyteOf(L" \t\r\n"), L"-"},
        {"hyphens", std::wstring(kMiB, L'-'), std::wstring(40, L'-')},
        {"separator run", L"Intel i7" + AboutAMebibyteOf(L" -\t") + L"8550U", L"Intel i7-8550U"},
        {"non-word runs", L"AMD Ryzen" + AboutAMebibyteOf(L" ./-") + L"7" + AboutAMebibyteOf(L"\n()") + L"5800H",
            L"AMD Ryzen 7 5800H"},
        {"noise", AboutAMebibyteOf(L"(R)cpu"), L"-"},
        {"frequency", L"@" + std::wstring(kMiB, L'1') + L"GHz", L"-"},
        {"digits", std::wstring(kMiB, L'1'), std::wstring(kMiB, L'1')},
    };
    for (const auto& row : cases) {
        // Names the shape instead of streaming the input, which would add a mebibyte to the
        // message.
        EXPECT_EQ(NormalizeProcessorName(row.input), row.expected) << row.shape;
    }
}

#ifdef _WIN32
// UTF-16: text outside the BMP takes two code units, and the cut counts code units.
TEST(NormalizeProcessorName, FallbackCutCountsCodeUnits)
{
    const std::wstring emoji = L"\U0001F600";
    ASSERT_EQ(emoji.size(), 2U);
    // 30 pairs are 60 units, and the cut at 40 leaves 20 whole pairs.
    EXPECT_EQ(NormalizeProcessorName(Repeated(emoji, 30)), Repeated(emoji, 20));
    // Here the pair takes units 40 and 41, so the cut keeps its first half alone: the result ends
    // in an unpaired surrogate, and callers must cope with that.
    const std::wstring cutInsidePair = std::wstring(39, L'a') + emoji;
    EXPECT_EQ(NormalizeProcessorName(cutInsidePair), cutInsidePair.substr(0, 40));
}
#endif

} // namespace
