// The order of bring-up as the runtime saw it on a normal start: bounds, user agent and
// title handler before the first navigation, the view covering the client area, and the
// titles raised from the loading page's on.
#include <gmock/gmock.h>

#include "shell_fixture.h"

namespace {

using ::testing::ElementsAre;

std::vector<std::string> TitlesRaised(const Journal& journal)
{
    std::vector<std::string> titles;
    for (const JournalEvent& event : journal.events) {
        if (event.name == "view.titleChanged") {
            titles.push_back(event.Text("title"));
        }
    }
    return titles;
}

TEST_F(StandinShellTest, TheLoadingPagesTitleAndThenTheSitesAreRaisedOnlyOnceTheControllerIsThere)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());

    const Journal journal = CurrentJournal();
    EXPECT_THAT(journal.malformedLines, ::testing::IsEmpty());
    EXPECT_THAT(TitlesRaised(journal), ElementsAre(Utf8FromWide(kLoadingPageTitle), Utf8FromWide(kSiteTitle)));
    // The caption changes only through the title handler, which exists only once the
    // controller is there.
    const std::optional<size_t> controllerReady = journal.Find("controller.completed");
    const std::optional<size_t> firstTitle = journal.Find("view.titleChanged");
    ASSERT_TRUE(controllerReady);
    ASSERT_TRUE(firstTitle);
    EXPECT_LT(*controllerReady, *firstTitle);
}

TEST_F(StandinShellTest, ViewIsSizedAndUserAgentAndTitleHandlerInPlaceBeforeTheFirstNavigation)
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
