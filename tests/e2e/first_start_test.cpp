// A first start with an empty registry: the window, its captions and when they change,
// and what the show command of the start-up information makes of the window. (The
// titles as the runtime raised them: bring_up_order_test.)
#include <gmock/gmock.h>

#include "maximised_default.h"
#include "shell_fixture.h"

namespace {

TEST_F(ShellTest, FirstStartIsMaximisedAndCaptionGoesFromTarnholtThroughLoadingPageToSite)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_firstCaption, kInitialCaption);

    std::vector<std::wstring> captions;
    ASSERT_TRUE(WaitForCaption(kSiteTitle, &captions));
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions.front(), kInitialCaption);
    EXPECT_EQ(captions.back(), kSiteTitle);
    // Polling may miss the loading page's short stay, never see anything else.
    for (size_t i = 1; i + 1 < captions.size(); ++i) {
        EXPECT_EQ(captions[i], kLoadingPageTitle) << "caption #" << i;
    }
    EXPECT_TRUE(IsWindowVisible(m_window));
    EXPECT_FALSE(IsIconic(m_window));
    ExpectMaximisedDefault(m_window);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

// Without a show command the shell gets SW_SHOWDEFAULT (the test above).
struct FirstShow {
    const char* name;
    WORD showCommand;
    bool minimised; // otherwise maximised
};

void PrintTo(const FirstShow& row, std::ostream* out)
{
    *out << row.name;
}

const FirstShow kFirstShows[] = {
    {"ShowNormal", SW_SHOWNORMAL, false},
    {"ShowMinNoActive", SW_SHOWMINNOACTIVE, true},
    {"ShowMinimized", SW_SHOWMINIMIZED, true},
};

class FirstShowTest : public ShellTest, public ::testing::WithParamInterface<FirstShow> {};

TEST_P(FirstShowTest, NormalCommandsGiveTheMaximisedWindowMinimisingOnesAMinimisedOne)
{
    const FirstShow& row = GetParam();
    ASSERT_TRUE(Start({}, ShellPath(), row.showCommand));
    ASSERT_TRUE(WaitForCaption(kSiteTitle));

    EXPECT_TRUE(IsWindowVisible(m_window));
    EXPECT_EQ(IsIconic(m_window) != FALSE, row.minimised);
    if (!row.minimised) {
        ExpectMaximisedDefault(m_window);
    }
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

INSTANTIATE_TEST_SUITE_P(StartUpInfo, FirstShowTest, ::testing::ValuesIn(kFirstShows),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
