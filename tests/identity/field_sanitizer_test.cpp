#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "text/ascii.h"
#include "identity/field_sanitizer.h"
#include "output_invariants.h"
#include "utf8_text.h"

namespace {

struct Row {
    std::wstring input;
    std::wstring expected;
};

std::string Hex(const std::wstring& text)
{
    std::string hex;
    for (const wchar_t unit : text) {
        char code[12];
        std::snprintf(code, sizeof code, "%X ", static_cast<unsigned>(unit));
        hex += code;
    }
    return hex;
}

void ExpectRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        EXPECT_EQ(SanitizeUserAgentField(row.input), row.expected) << "input units: " << Hex(row.input);
    }
}

TEST(SanitizeUserAgentField, DescribedCases)
{
    ExpectRows({
        {L"", L"-"},
        {L"-", L"-"},
        {L"***", L"-"},
        {L"  --Hello,, World--  ", L"Hello World"},
        {L"Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz", L"Intel R Core TM i7-8550U CPU 1 80GHz"},
        {L"7.9GB", L"7 9GB"},
        {L"10.0GB", L"10 0GB"},
        {L"16GB", L"16GB"},
        {L"Book_Pro 14", L"Book Pro 14"},
        {L"a--b", L"a-b"},
        {L"a - b", L"a b"},
        {L"a -b", L"a b"},
        {L"a- b", L"a- b"},
        {L"a- -b", L"a- b"},
        {L"--a--", L"a"},
        {L"a\tb", L"a b"},
        {L"a\r\nb", L"ab"},
        {L"a+b", L"ab"},
        {L"Caf\u00e9", L"Caf\u00e9"},
        {L"x\u00b2", L"x\u00b2"},
        {L"x \u00d7 y", L"x y"},
        {L"A\u00a0B", L"AB"},
        {L"C:\\path", L"C path"},
    });
}

TEST(SanitizeUserAgentField, Latin1Edges)
{
    ExpectRows({
        {L"a\u00aab", L"a\u00aab"},
        {L"a\u00b5b", L"a\u00b5b"},
        {L"a\u00bab", L"a\u00bab"},
        {L"a\u00b2\u00b3\u00b9b", L"a\u00b2\u00b3\u00b9b"},
        {L"\u00c0\u00d6\u00d8\u00f6\u00f8\u00ff", L"\u00c0\u00d6\u00d8\u00f6\u00f8\u00ff"},
        {L"a\u00d7b\u00f7c", L"abc"},
        {L"a\u00bcb\u00bdc\u00bed", L"abcd"},
        {L"a\u00a0\u00a9\u00ae\u00b0\u00b1\u00b7\u00bf\u00a1b", L"ab"},
        {L"a\u00a9 b", L"a b"},
        {L"\u00b4a\u00a8\u00af", L"a"},
    });
}

TEST(SanitizeUserAgentField, EveryBreakBecomesOneBlank)
{
    for (const wchar_t unit : std::wstring(L" \t(),./:;@_\\")) {
        const std::wstring input = std::wstring(L"a") + unit + L"b";
        EXPECT_EQ(SanitizeUserAgentField(input), L"a b") << "input units: " << Hex(input);
    }
}

TEST(SanitizeUserAgentField, EveryOtherAsciiUnitIsDropped)
{
    const std::wstring kept = L" \t(),./:;@_\\-";
    for (wchar_t unit = 0; unit < 0x80; ++unit) {
        if (IsAsciiLetterOrDigit(unit) || kept.find(unit) != std::wstring::npos) {
            continue;
        }
        const std::wstring input = std::wstring(L"a") + unit + L"b";
        EXPECT_EQ(SanitizeUserAgentField(input), L"ab") << "input units: " << Hex(input);
    }
}

TEST(SanitizeUserAgentField, LettersAndDigitsOfOtherScriptsPass)
{
    ExpectRows({
        {L"\u041c\u043e\u0441\u043a\u0432\u0430 15", L"\u041c\u043e\u0441\u043a\u0432\u0430 15"},
        {L"\u8054\u60f3 \u5c0f\u65b0", L"\u8054\u60f3 \u5c0f\u65b0"},
        {L"\u3072\u3089\u304c\u306a", L"\u3072\u3089\u304c\u306a"},
        {L"\u0661\u0662\u0663", L"\u0661\u0662\u0663"},
        {L"\u0967\u0968", L"\u0967\u0968"},
        {L"\u0391\u03b8\u03ae\u03bd\u03b1", L"\u0391\u03b8\u03ae\u03bd\u03b1"},
        {L"\u0100\u017f\u0131", L"\u0100\u017f\u0131"},
    });
}

TEST(SanitizeUserAgentField, SignsAboveLatin1AreDropped)
{
    ExpectRows({
        {L"a\u2013b", L"ab"},
        {L"a \u2014 b", L"a b"},
        {L"\u2122x\u20ac\u2028\u3000", L"x"},
        {L"\u201cQuoted\u201d", L"Quoted"},
        {L"\u2013", L"-"},
    });
}

#ifdef _WIN32
TEST(SanitizeUserAgentField, TextOutsideTheBmpIsClassedByCodeUnit)
{
    // Each surrogate is classed on its own and neither is a letter or digit.
    EXPECT_EQ(SanitizeUserAgentField(L"a\U0001F600b"), L"ab");
    EXPECT_EQ(SanitizeUserAgentField(L"\U00010400"), L"-");
}
#endif

TEST(SanitizeUserAgentField, CorpusOutputsKeepThePromises)
{
    std::size_t checked = 0;
    for (const char* file : {"machine_models.txt", "board_models.txt", "cpu_names.txt", "cpu_names_padded_raw.txt"}) {
        const auto lines = testing_text::ReadUtf8Lines(std::string(LUMORA_CORPUS_DIR) + "/" + file);
        ASSERT_GT(lines.size(), 1000U) << file;
        for (const std::wstring& line : lines) {
            const std::wstring field = SanitizeUserAgentField(line);
            const char* fault = output_invariants::SanitizedFieldFault(line, field);
            EXPECT_EQ(fault, nullptr) << fault << " for input units: " << Hex(line);
            ++checked;
        }
    }
    EXPECT_GT(checked, 70000U);
}

} // namespace
