// A runtime that fails during bring-up: the shell stays at its initial caption,
// navigates nowhere, still saves its placement and exits with 0.
#include <gtest/gtest.h>

#include <thread>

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
    {"NoRuntime", L"environment", "environment.completed", false},
    {"NoController", L"controller", "controller.completed", false},
    {"NoView", L"no-view", "controller.completed", true},
};

class BringUpFaultTest : public ShellTest, public ::testing::WithParamInterface<BringUpFault> {};

TEST_P(BringUpFaultTest, StaysAtTheInitialCaptionNavigatesNowhereAndClosesCleanly)
{
    const BringUpFault& fault = GetParam();
    ASSERT_TRUE(Start(fault.faults));
    ASSERT_TRUE(WaitForJournalEvent(fault.lastRuntimeEvent));

    // Whatever the shell might still do comes from its loop right after the completion:
    // keep looking for a while.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(WindowCaption(window_), kInitialCaption);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    const std::optional<RECT> stored = StoredPlacement();
    ASSERT_TRUE(stored) << "closing saved no placement";
    EXPECT_EQ(*stored, closedRect_);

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
    EXPECT_TRUE(server_.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Runtime, BringUpFaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
