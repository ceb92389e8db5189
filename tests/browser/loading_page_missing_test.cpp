#include "browser/loading_page.h"

#include <gtest/gtest.h>

// This test program carries no resource 201.
TEST(LoadLoadingPageHtml, IsEmptyWithoutTheResource)
{
    EXPECT_TRUE(LoadLoadingPageHtml().empty());
}
