// The portable UTF-8 conversions against the system's: every row converts the same way
// through WideCharToMultiByte and MultiByteToWideChar.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace {

std::string SystemUtf8FromWide(std::wstring_view text)
{
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\xBD');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    }
    return bytes;
}

std::optional<std::wstring> SystemWideFromValidUtf8(std::string_view bytes)
{
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring text(static_cast<std::size_t>(length), L'\xBDBD');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, text.data(), length);
    return text;
}

TEST(Utf8Win, EncodesAsWideCharToMultiByte)
{
    const std::wstring cases[] = {
        L"Intel(R) Core(TM) i7-9700K",
        L"caf\u00E9 \u20AC \U0001F600 \u00A0\u3000",
        std::wstring(L"a\0b", 3),
        {L'a', static_cast<wchar_t>(0xD800), L'b'},
        {L'a', static_cast<wchar_t>(0xDC00), L'b'},
        {L'a', static_cast<wchar_t>(0xD83D)},
        {static_cast<wchar_t>(0xDE00), static_cast<wchar_t>(0xD83D)},
        {static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)},
        {static_cast<wchar_t>(0xFFFE), static_cast<wchar_t>(0xFFFF), static_cast<wchar_t>(0x7FF)},
    };
    for (const std::wstring& text : cases) {
        EXPECT_EQ(Utf8FromWide(text), SystemUtf8FromWide(text)) << testing::PrintToString(text);
    }
}

TEST(Utf8Win, RefusesWhatMultiByteToWideCharRefuses)
{
    const std::string_view cases[] = {
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
        "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
        {"a\0b", 3},
        "\x80",
        "\xC0\xAF",
        "\xC1\xBF",
        "\xE0\x9F\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFF\xFE",
        "a\xC3",
        "\xF0\x9F\x98",
        "\xC3(",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xED\x9F\xBF",
    };
    for (const std::string_view bytes : cases) {
        EXPECT_EQ(WideFromValidUtf8(bytes), SystemWideFromValidUtf8(bytes))
            << testing::PrintToString(std::string(bytes));
    }
}

TEST(Utf8Win, DecoderReplacesInvalidSequences)
{
    EXPECT_EQ(WideFromUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), L"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(WideFromUtf8(""), L"");
    EXPECT_EQ(WideFromUtf8("<p>\xC3( ok"), L"<p>\uFFFD( ok");
    EXPECT_EQ(WideFromUtf8("\xFF\xFE"), L"\uFFFD\uFFFD");
}

} // namespace
