// The order of bring-up as the runtime saw it on a normal start: bounds, user agent and
// title handler before the first navigation, and the view covering the client area.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace {

TEST_F(ShellTest, ViewIsSizedAndUserAgentAndTitleHandlerInPlaceBeforeTheFirstNavigation)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    RECT client{};
    ASSERT_TRUE(GetClientRect(m_window, &client));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());

    const Journal journal = CurrentJournal();
    EXPECT_TRUE(journal.malformedLines.empty());
    const std::optional<size_t> navigation = journal.FindIf([](const JournalEvent& event) {
        return event.name == "view.navigate" || event.name == "view.navigateToString";
    });
    ASSERT_TRUE(navigation) << "no navigation";
    EXPECT_EQ(journal.events[*navigation].name, "view.navigateToString");

    const std::optional<size_t> bounds = journal.Find("controller.bounds");
    ASSERT_TRUE(bounds);
    EXPECT_LT(*bounds, *navigation);
    const JournalEvent& set = journal.events[*bounds];
    EXPECT_EQ(set.Integer("left"), client.left);
    EXPECT_EQ(set.Integer("top"), client.top);
    EXPECT_EQ(set.Integer("right"), client.right);
    EXPECT_EQ(set.Integer("bottom"), client.bottom);

    const std::optional<size_t> userAgent = journal.FindIf([](const JournalEvent& event) {
        const std::optional<std::uint32_t> hr = event.Hresult();
        return event.name == "settings.userAgent" && hr && static_cast<HRESULT>(*hr) >= 0;
    });
    ASSERT_TRUE(userAgent) << "the user agent was never applied";
    EXPECT_LT(*userAgent, *navigation);

    const std::optional<size_t> titleHandler = journal.FindIf([](const JournalEvent& event) {
        return event.name == "view.handlerAdded" && event.Text("kind") == "DocumentTitleChanged";
    });
    ASSERT_TRUE(titleHandler);
    EXPECT_LT(*titleHandler, *navigation);
    EXPECT_LT(*bounds, *userAgent);
    EXPECT_LT(*userAgent, *titleHandler);
}

} // namespace
