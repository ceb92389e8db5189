#include "browser/loading_page.h"

#include <gtest/gtest.h>

#include <string>

#include "loading_page_bytes.h"

// This test program carries the generated loading page as its resource 201, as
// lumora.exe does.
TEST(LoadLoadingPageHtml, ConvertsTheEmbeddedPageOneCharacterPerByte)
{
    const std::wstring html = LoadLoadingPageHtml();

    // The page is ASCII, so each byte becomes one UTF-16 unit, line ends included; an
    // empty page yields the empty string.
    const std::wstring expected(kLoadingPageBytes.begin(), kLoadingPageBytes.end());
    EXPECT_EQ(html.size(), kLoadingPageBytes.size());
    EXPECT_EQ(html, expected);
}
