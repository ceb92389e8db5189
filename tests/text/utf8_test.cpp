#include "text/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "utf8_text.h"

namespace {

// Text with one code point of each encoded length, as wide text and as UTF-8.
const std::wstring kWide = L"a\u00E9\u20AC\U0001F600";
const std::string kBytes = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";

std::wstring Units(std::initializer_list<wchar_t> units)
{
    return std::wstring(units);
}

TEST(Utf8, EncodesEachLengthAndItsBoundaries)
{
    const struct {
        char32_t codePoint;
        std::string_view bytes;
    } cases[] = {
        {0x00, std::string_view("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(static_cast<unsigned long>(row.codePoint));
        std::string bytes = "<";
        AppendUtf8(bytes, row.codePoint);
        EXPECT_EQ(bytes, "<" + std::string(row.bytes));

        const std::optional<Utf8Sequence> sequence = DecodeUtf8Sequence(row.bytes);
        ASSERT_TRUE(sequence.has_value());
        EXPECT_EQ(sequence->codePoint, row.codePoint);
        EXPECT_EQ(sequence->length, row.bytes.size());
    }
}

TEST(Utf8, WideTextRoundTrips)
{
    EXPECT_EQ(Utf8FromWide(kWide), kBytes);
    EXPECT_EQ(WideFromValidUtf8(kBytes), kWide);
    EXPECT_EQ(Utf8FromWide(L""), "");
    EXPECT_EQ(WideFromValidUtf8(""), std::wstring());
    EXPECT_EQ(WideFromValidUtf8(std::string_view("a\0b", 3)), std::wstring(L"a\0b", 3));
}

TEST(Utf8, LoneSurrogatesEncodeAsReplacementCharacter)
{
    const struct {
        const char* name;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {"high", Units({L'a', 0xD800, L'b'}),
            "a\xEF\xBF\xBD"
            "b"},
        {"low", Units({L'a', 0xDC00, L'b'}),
            "a\xEF\xBF\xBD"
            "b"},
        {"high at the end", Units({L'a', 0xD83D}), "a\xEF\xBF\xBD"},
        {"pair reversed", Units({0xDE00, 0xD83D}), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"two highs, then a low", Units({0xD83D, 0xD83D, 0xDE00}), "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"noncharacters stay", Units({0xFFFE, 0xFFFF}), "\xEF\xBF\xBE\xEF\xBF\xBF"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Utf8FromWide(row.text), row.bytes) << row.name;
    }
}

TEST(Utf8, IllFormedSequencesAreRefused)
{
    const struct {
        const char* name;
        std::string_view bytes;
    } cases[] = {
        {"continuation byte alone", "\x80"},
        {"C0 lead", "\xC0\xAF"},
        {"C1 lead", "\xC1\xBF"},
        {"overlong three bytes", "\xE0\x9F\xBF"},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80"},
        {"FF", "\xFF"},
        {"cut two-byte sequence", "\xC3"},
        {"cut four-byte sequence", "\xF0\x9F\x98"},
        {"ASCII in place of a continuation", "\xC3("},
        {"empty", ""},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(DecodeUtf8Sequence(row.bytes).has_value());
        EXPECT_EQ(WideFromValidUtf8(std::string("a") + std::string(row.bytes) + "b"),
            row.bytes.empty() ? std::optional<std::wstring>(L"ab") : std::nullopt);
    }
}

TEST(Utf8, EncodedSurrogatesAreSequencesButNotValidText)
{
    const std::optional<Utf8Sequence> sequence = DecodeUtf8Sequence("\xED\xA0\x80");
    ASSERT_TRUE(sequence.has_value());
    EXPECT_EQ(sequence->codePoint, 0xD800u);
    EXPECT_EQ(WideFromValidUtf8("\xED\xA0\x80"), std::nullopt);
    EXPECT_EQ(WideFromValidUtf8("\xED\xBF\xBF"), std::nullopt);
    EXPECT_EQ(WideFromValidUtf8("\xED\x9F\xBF"), std::wstring(1, static_cast<wchar_t>(0xD7FF)));
}

// The tests' own decoder keeps every byte: what is not a sequence is its Latin-1 unit.
TEST(Utf8, TestDecoderMapsStrayBytesToLatin1)
{
    EXPECT_EQ(testing_text::DecodeUtf8(kBytes), kWide);
    EXPECT_EQ(testing_text::DecodeUtf8("\xC3(\xFF\xF0\x9F\x98"), Units({0xC3, L'(', 0xFF, 0xF0, 0x9F, 0x98}));
    EXPECT_EQ(testing_text::DecodeUtf8("\xED\xA0\x80"), Units({static_cast<wchar_t>(0xD800)}));
}

} // namespace
