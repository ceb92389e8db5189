#include <gtest/gtest.h>

#include <string>

#include "identity/whitespace.h"

namespace {

TEST(TrimWhitespace, RemovesBlankTabCrAndLfAtBothEnds)
{
    const struct {
        std::wstring input;
        std::wstring expected;
    } cases[] = {
        {L"", L""},
        {L"abc", L"abc"},
        {L"  abc", L"abc"},
        {L"abc  ", L"abc"},
        {L" \t\r\nabc\n\r\t ", L"abc"},
        {L" \t\r\n", L""},
        {L"\n", L""},
        {L"x", L"x"},
        {L" x ", L"x"},
        {L"a \t\r\n b", L"a \t\r\n b"},
        {L"\t a  b \r", L"a  b"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(TrimWhitespace(row.input), row.expected);
    }
}

TEST(TrimWhitespace, KeepsOtherWhiteSpace)
{
    const std::wstring others[] = {L"\u00a0", L"\v", L"\f", L"\u2028", L"\u3000", L"\u0085"};
    for (const std::wstring& other : others) {
        const std::wstring padded = other + L"a" + other;
        EXPECT_EQ(TrimWhitespace(L" " + padded + L"\t"), padded) << "unit " << static_cast<unsigned>(other[0]);
    }
}

TEST(TrimWhitespace, ReadsOnlyTheGivenView)
{
    const std::wstring text = L"  inner  rest";
    EXPECT_EQ(TrimWhitespace(std::wstring_view(text).substr(0, 9)), L"inner");
}

} // namespace
