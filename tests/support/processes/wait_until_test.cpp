// The tests' wait for a condition: it returns as soon as the condition holds, asks again
// while it does not, and gives up once the timeout has passed.

#include <gtest/gtest.h>

#include <chrono>

#include "wait_until.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(WaitUntil, ReturnsAtOnceWhenTheConditionHolds)
{
    int asked = 0;
    EXPECT_TRUE(WaitUntil(
        [&] {
            ++asked;
            return true;
        },
        milliseconds(0)));
    EXPECT_EQ(asked, 1);
}

TEST(WaitUntil, AsksAgainUntilTheConditionHolds)
{
    int asked = 0;
    EXPECT_TRUE(WaitUntil([&] { return ++asked == 3; }, milliseconds(60'000)));
    EXPECT_EQ(asked, 3);
}

TEST(WaitUntil, GivesUpOnceTheTimeoutHasPassed)
{
    const auto started = steady_clock::now();
    int asked = 0;
    EXPECT_FALSE(WaitUntil(
        [&] {
            ++asked;
            return false;
        },
        milliseconds(50)));
    EXPECT_GE(steady_clock::now() - started, milliseconds(50));
    EXPECT_GE(asked, 2);
}

} // namespace
