// A shell built without the loading page resource goes straight to the start URL.
#include <gmock/gmock.h>

#include "build_settings.h"
#include "shell_fixture.h"
#include "unix_path.h"

namespace {

TEST_F(StandinShellTest, WithoutResource201TheFirstNavigationIsTheStartUrl)
{
    ASSERT_TRUE(Start(L"", WindowsPathFromUnix(LUMORA_SHELL_WITHOUT_LOADING_PAGE_PATH)));
    EXPECT_EQ(m_firstCaption, kInitialCaption);
    std::vector<std::wstring> captions;
    ASSERT_TRUE(WaitForCaption(kSiteTitle, &captions));
    EXPECT_THAT(captions, ::testing::ElementsAre(std::wstring(kInitialCaption), std::wstring(kSiteTitle)));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());

    const Journal journal = CurrentJournal();
    EXPECT_EQ(journal.Count("view.navigateToString"), 0u);
    const std::optional<size_t> navigation = journal.Find("view.navigate");
    ASSERT_TRUE(navigation);
    EXPECT_EQ(journal.events[*navigation].Text("uri"), Utf8FromWide(kStartUrl));
    ASSERT_FALSE(m_site.Requests().empty());
    EXPECT_EQ(m_site.Requests().front().requestLine, "GET / HTTP/1.1");
}

} // namespace
