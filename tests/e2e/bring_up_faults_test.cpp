// A runtime that fails during bring-up: the shell stays at its initial caption,
// navigates nowhere, still saves its placement and exits with 0.
#include <gtest/gtest.h>

#include "placement_registry.h"
#include "shell_fixture.h"

namespace {

struct BringUpFault {
    const char* name;
    const wchar_t* faults;
    const char* lastRuntimeEvent; // the completion that ends bring-up
    bool completionSucceeds;
};

void PrintTo(const BringUpFault& row, std::ostream* out)
{
    *out << row.name;
}

const BringUpFault kFaults[] = {
    {"EnvironmentFails", L"environment", "environment.completed", false},
    {"NoController", L"controller", "controller.completed", false},
    {"NoView", L"no-view", "controller.completed", true},
};

class StandinBringUpFaultTest : public StandinShellTest, public ::testing::WithParamInterface<BringUpFault> {};

TEST_P(StandinBringUpFaultTest, StaysAtTheInitialCaptionNavigatesNowhereAndClosesCleanly)
{
    const BringUpFault& fault = GetParam();
    ASSERT_TRUE(Start(fault.faults));
    ASSERT_TRUE(WaitForJournalEvent(fault.lastRuntimeEvent));

    // The shell reacts to the completion inside its handler, which runs from the shell's
    // loop: a message sent to the window returns only once that handler has returned.
    DWORD_PTR ignored = 0;
    ASSERT_NE(
        SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kExitTimeout.count()), &ignored), 0)
        << "the shell's loop does not answer";
    EXPECT_EQ(WindowCaption(m_window), kInitialCaption);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    const std::optional<RECT> stored = StoredPlacement();
    ASSERT_TRUE(stored) << "closing saved no placement";
    EXPECT_EQ(*stored, m_closedRect);

    const Journal journal = CurrentJournal();
    const std::optional<size_t> completion = journal.Find(fault.lastRuntimeEvent);
    ASSERT_TRUE(completion);
    const std::optional<std::uint32_t> hr = journal.events[*completion].Hresult();
    ASSERT_TRUE(hr);
    EXPECT_EQ(static_cast<HRESULT>(*hr) >= 0, fault.completionSucceeds);
    EXPECT_EQ(journal.Count("environment.create"), 1u);
    if (std::string_view(fault.lastRuntimeEvent) == "environment.completed") {
        EXPECT_EQ(journal.Count("controller.create"), 0u);
    }
    for (const char* name : {"view.getSettings", "settings.userAgent", "view.handlerAdded", "view.handlerRemoved",
             "view.navigate", "view.navigateToString", "request.sent"}) {
        EXPECT_EQ(journal.Count(name), 0u) << name;
    }
    EXPECT_TRUE(m_site.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Runtime, StandinBringUpFaultTest, ::testing::ValuesIn(kFaults),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
