#include "browser/loading_page.h"

#include <gtest/gtest.h>

#include <string>

// This test program's resource 201 holds "<p>", a broken two-byte sequence "\xC3(",
// a blank, two bytes that never occur in UTF-8 "\xFF\xFE" and " ok</p>".
TEST(LoadLoadingPageHtml, InvalidUtf8IsReplacedNotRefused)
{
    const std::wstring html = LoadLoadingPageHtml();

    ASSERT_FALSE(html.empty());
    EXPECT_EQ(html.substr(0, 3), L"<p>");
    EXPECT_EQ(html.substr(html.size() - 7), L" ok</p>");
    EXPECT_NE(html.find(L'('), std::wstring::npos);
    EXPECT_NE(html.find(L'\uFFFD'), std::wstring::npos);
}
