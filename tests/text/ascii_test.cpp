#include "text/ascii.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

constexpr std::wstring_view kUpper = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::wstring_view kLower = L"abcdefghijklmnopqrstuvwxyz";
constexpr std::wstring_view kDigits = L"0123456789";

static_assert(IsAsciiLetterOrDigit(L'q') && !IsAsciiLetterOrDigit(L'_'));
static_assert(AsciiLower(L'Q') == L'q' && AsciiUpper(L'q') == L'Q');
static_assert(EqualsIgnoringAsciiCase(L"Host", L"hOST") && !EqualsIgnoringAsciiCase(L"Host", L"Hos"));

// Neighbours of the ranges and units whose case mapping lies beyond ASCII: none is a
// letter or digit here, and none changes case.
constexpr wchar_t kOutside[] = {
    0x0000,
    0x002F,
    0x003A,
    0x0040,
    0x005B,
    0x0060,
    0x007B,
    0x007F,
    0x00AA,
    0x00B5,
    0x00C0,
    0x00DF,
    0x00E9,
    0x00FF,
    0x0130,
    0x0131,
    0x017F,
    0x212A,
    0xFF21,
    0xFF41,
};

TEST(Ascii, ClassesHoldExactlyTheirAsciiUnits)
{
    for (wchar_t unit = 0; unit < 0x80; ++unit) {
        SCOPED_TRACE(static_cast<int>(unit));
        const bool upper = kUpper.find(unit) != std::wstring_view::npos;
        const bool lower = kLower.find(unit) != std::wstring_view::npos;
        const bool digit = kDigits.find(unit) != std::wstring_view::npos;
        EXPECT_EQ(IsAsciiUpper(unit), upper);
        EXPECT_EQ(IsAsciiLower(unit), lower);
        EXPECT_EQ(IsAsciiLetter(unit), upper || lower);
        EXPECT_EQ(IsAsciiDigit(unit), digit);
        EXPECT_EQ(IsAsciiLetterOrDigit(unit), upper || lower || digit);
    }
    for (const wchar_t unit : kOutside) {
        EXPECT_FALSE(IsAsciiLetterOrDigit(unit)) << static_cast<int>(unit);
    }
}

TEST(Ascii, CaseMappingTouchesAsciiLettersOnly)
{
    for (std::size_t i = 0; i < kUpper.size(); ++i) {
        EXPECT_EQ(AsciiLower(kUpper[i]), kLower[i]);
        EXPECT_EQ(AsciiUpper(kLower[i]), kUpper[i]);
        EXPECT_EQ(AsciiLower(kLower[i]), kLower[i]);
        EXPECT_EQ(AsciiUpper(kUpper[i]), kUpper[i]);
    }
    for (const wchar_t unit : kOutside) {
        EXPECT_EQ(AsciiLower(unit), unit) << static_cast<int>(unit);
        EXPECT_EQ(AsciiUpper(unit), unit) << static_cast<int>(unit);
    }
    EXPECT_EQ(ToAsciiLower(L"Intel(R) \u00C9 I7-9700K"), L"intel(r) \u00C9 i7-9700k");
    EXPECT_EQ(ToAsciiUpper(L"i7-9700k \u00E9 \u0131"), L"I7-9700K \u00E9 \u0131");
    EXPECT_EQ(ToAsciiLower(L""), L"");
}

TEST(Ascii, EqualsIgnoringAsciiCase)
{
    const struct {
        std::wstring_view a;
        std::wstring_view b;
        bool equal;
    } cases[] = {
        {L"", L"", true},
        {L"User-Agent", L"user-agent", true},
        {L"HTTPS", L"https", true},
        {L"https", L"http", false},
        {L"caf\u00C9", L"caf\u00E9", false},
        {L"K", L"\u212A", false},
        {L"a@", L"A`", false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(EqualsIgnoringAsciiCase(row.a, row.b), row.equal);
        EXPECT_EQ(EqualsIgnoringAsciiCase(row.b, row.a), row.equal);
    }
}

} // namespace
