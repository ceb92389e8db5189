// The protocol's JSON as the engine writes it: every string decoded to the UTF-16 it
// stood for, lone surrogates included, and a text that is no JSON refused.
#include <gtest/gtest.h>

#include "protocol_json.h"

namespace {

using webview_standin::Json;
using webview_standin::ParseProtocolJson;
using webview_standin::ProtocolText;

// The expected text is a std::wstring rather than a pointer, so an expected NUL counts as content
// instead of ending the comparison.
struct StringCase {
    const char* name;
    const char* message; // {"s": ...}
    std::wstring text;
};

// Raw literals leave the backslashes for the parser to decode; the others have the compiler put
// the bytes themselves into the message. In "two highs", D800 finds no low half behind it and
// stays alone, while D801 DC00 combine to 0x10000 + (1 << 10) + 0 = U+10400. The literal holding
// FF is split because the hex escape would otherwise swallow the following b as another digit.
const StringCase kStringCases[] = {
    {"ASCII", R"({"s":"Pasar Raya"})", L"Pasar Raya"},
    {"raw UTF-8", "{\"s\":\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"}", L"caf\u00E9 \u20AC \U0001F600"},
    {"escapes", R"({"s":"q\"b\\s\/ \b\f\n\r\t"})", L"q\"b\\s/ \b\f\n\r\t"},
    {"escaped pair", R"({"s":"\uD83D\uDE00"})", L"\U0001F600"},
    {"lone high", R"({"s":"lone \uD800 high"})", std::wstring(L"lone ") + L'\xD800' + L" high"},
    {"lone low", R"({"s":"\uDFFF"})", std::wstring(1, L'\xDFFF')},
    {"high at the end", R"({"s":"a\uDBFF"})", std::wstring(L"a") + L'\xDBFF'},
    {"two highs", R"({"s":"\uD800\uD801\uDC00"})", std::wstring(1, L'\xD800') + L"\U00010400"},
    {"reversed pair", R"({"s":"\uDC00\uD800"})", std::wstring(1, L'\xDC00') + L'\xD800'},
    {"high before an escape", R"({"s":"\uD800\n"})", std::wstring(1, L'\xD800') + L"\n"},
    {"upper and lower hex", R"({"s":"\u00e9\u00E9"})", L"\u00E9\u00E9"},
    {"NUL", R"({"s":"a\u0000b"})", std::wstring(L"a\0b", 3)},
    {"invalid UTF-8 byte",
        "{\"s\":\"a\xFF"
        "b\"}",
        L"a\uFFFDb"},
};

TEST(ProtocolJsonTest, StringsDecodeToTheirUtf16)
{
    for (const StringCase& c : kStringCases) {
        SCOPED_TRACE(c.name);
        const std::optional<Json> message = ParseProtocolJson(c.message);
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(message);
        EXPECT_EQ(ProtocolText(*message, "s"), c.text);
    }
}

TEST(ProtocolJsonTest, ValuesKeepTheirKinds)
{
    // The blanks around the outer object are part of the test: whitespace before and after the
    // value is accepted.
    const std::optional<Json> message = ParseProtocolJson(
        R"( {"id": 12, "n": -3.5e2, "big": 18446744073709551615, "ok": true, "no": false, "none": null,)"
        R"( "list": [1, "two", {"three": []}], "empty": {} } )");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->at("id").get<long long>(), 12);
    EXPECT_DOUBLE_EQ(message->at("n").get<double>(), -350.0);
    // This is 2^64 - 1, beyond the signed range; a detour through double would round it to 2^64.
    EXPECT_EQ(message->at("big").get<unsigned long long>(), 18446744073709551615ULL);
    EXPECT_EQ(message->at("ok"), true);
    EXPECT_EQ(message->at("no"), false);
    EXPECT_TRUE(message->at("none").is_null());
    EXPECT_EQ(message->at("list"), Json::parse(R"([1, "two", {"three": []}])"));
    EXPECT_EQ(message->at("empty"), Json::object());
}

TEST(ProtocolJsonTest, TextThatIsNoJsonIsRefused)
{
    // The list covers cut-off texts, bad escapes, a raw control character, misplaced or missing
    // punctuation and malformed numbers and words. "{} {}" shows that a complete value is not
    // enough: nothing but whitespace may follow it.
    const char* const texts[] = {
        "",
        "{",
        R"({"s":"unterminated})",
        R"({"s":"bad \x escape"})",
        R"({"s":"short \uD8"})",
        R"({"s":"not hex \uZZZZ"})",
        "{\"s\":\"raw\ncontrol\"}",
        R"({"a":1,})",
        R"({"a" 1})",
        R"([1 2])",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":-})",
        R"({"a":tru})",
        R"({} {})",
        R"({'a':1})",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(ParseProtocolJson(text)) << text;
    }
    // Nested beyond any message of the protocol.
    EXPECT_FALSE(ParseProtocolJson(std::string(100000, '[') + std::string(100000, ']')));
}

} // namespace
