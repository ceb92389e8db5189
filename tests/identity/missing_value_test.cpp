#include <gtest/gtest.h>

#include "identity/missing_value.h"

namespace {

TEST(IsMissingValue, OnlyTheSingleHyphen)
{
    EXPECT_TRUE(IsMissingValue(L"-"));
    EXPECT_FALSE(IsMissingValue(L""));
    EXPECT_FALSE(IsMissingValue(L"--"));
    EXPECT_FALSE(IsMissingValue(L" -"));
    EXPECT_FALSE(IsMissingValue(L"\u2010"));
}

} // namespace
