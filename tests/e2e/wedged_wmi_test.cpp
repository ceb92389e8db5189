// A WMI that never answers (the WMI stand-in, its ConnectServer waiting for ever): the
// shell still reaches the site, with "-" for the processor and the model, its window
// moves, closes and saves its placement while the probes hang, and the process ends
// although its worker is still inside WMI.
#include <gmock/gmock.h>

#include <thread>

#include "identity/field_sanitizer.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/missing_value.h"
#include "placement_registry.h"
#include "shell_fixture.h"
#include "user_agent_layout.h"
#include "wait_until.h"
#include "wmi_standin.h"

namespace {

using ::testing::ElementsAre;

// The shell is started with the stand-in's variables; WMI ends up wedged for it alone.
template <typename Fixture>
class WedgedWmi : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) {
            return;
        }
        if (const std::string reason = WhyTheWmiStandinCannotBeRegistered(); !reason.empty()) {
            GTEST_SKIP() << reason;
        }
        ASSERT_TRUE(m_standin.Registered()) << "cannot register the WMI stand-in";
        m_wmiJournal = NewWmiStandinJournal();
        ASSERT_FALSE(m_wmiJournal.empty());
        this->m_environment = {{kWmiStandinConnect, kWmiNeverAnswers}, {kWmiStandinJournal, m_wmiJournal}};
    }

    void TearDown() override
    {
        Fixture::TearDown();
        if (!m_wmiJournal.empty()) {
            DeleteFileW(m_wmiJournal.c_str());
        }
    }

    // True once the shell's worker is inside the stand-in's ConnectServer, where it stays.
    bool WaitUntilTheProbesHang() const
    {
        return WaitUntil([this] { return ReadWmiStandinJournal(m_wmiJournal).entered != 0; }, kStartTimeout);
    }

    const WmiLocatorStandin m_standin;
    std::wstring m_wmiJournal;
};

using WedgedWmiTest = WedgedWmi<ShellTest>;
using StandinWedgedWmiTest = WedgedWmi<StandinShellTest>;

TEST_F(WedgedWmiTest, TheShellReachesTheSiteWithoutProcessorAndModelAndEndsAsUsual)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitUntilTheProbesHang()) << "the shell's probes never asked the WMI stand-in";
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(m_site.WaitForRequest("/pixel.png", kCaptionTimeout));
    // The worker is still in WMI: the process ends without it.
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    const WmiStandinCalls calls = ReadWmiStandinJournal(m_wmiJournal);
    EXPECT_EQ(calls.entered, 1);
    EXPECT_EQ(calls.returned, 0);

    const std::vector<ReceivedRequest> requests = m_site.Requests();
    ASSERT_FALSE(requests.empty());
    const std::vector<std::string> sent = requests.front().HeaderValues("User-Agent");
    ASSERT_EQ(sent.size(), 1u);
    for (const ReceivedRequest& request : requests) {
        EXPECT_THAT(request.HeaderValues("User-Agent"), ElementsAre(sent.front())) << request.requestLine;
    }
    const std::optional<std::wstring> wide = WideFromValidUtf8(sent.front());
    ASSERT_TRUE(wide);
    const std::optional<testing_user_agent::UserAgentFields> fields = testing_user_agent::SplitUserAgent(*wide);
    ASSERT_TRUE(fields) << sent.front();
    EXPECT_EQ(fields->processor, kMissingValue);
    EXPECT_EQ(fields->model, kMissingValue);
    // The probes that need no WMI are not held up by it.
    EXPECT_EQ(fields->os, SanitizeUserAgentField(GetOsVersionLabel()));
    EXPECT_EQ(fields->memory, SanitizeUserAgentField(GetMemoryLabel()));
}

bool operator!=(const RECT& a, const RECT& b)
{
    return !(a == b);
}

// Once the controller is there the shell waits for the probes; its window still does
// what it is asked. Moving it from outside without waiting leaves the move to the
// shell's own thread.
TEST_F(StandinWedgedWmiTest, TheWindowMovesClosesAndSavesItsPlacementWhileTheProbesHang)
{
    ASSERT_TRUE(StorePlacement(RECT{100, 80, 740, 560}));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForJournalEvent("controller.completed"));
    ASSERT_TRUE(WaitUntilTheProbesHang()) << "the shell's probes never asked the WMI stand-in";

    const RECT moved{60, 50, 860, 650};
    ASSERT_TRUE(SetWindowPos(m_window, nullptr, moved.left, moved.top, moved.right - moved.left,
        moved.bottom - moved.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS));
    RECT now{};
    const auto deadline = std::chrono::steady_clock::now() + kCaptionTimeout;
    while (GetWindowRect(m_window, &now) && now != moved && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(now, moved) << "the window did not move";

    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    const std::optional<RECT> stored = StoredPlacement();
    ASSERT_TRUE(stored) << "closing saved no placement";
    EXPECT_EQ(*stored, m_closedRect);
    EXPECT_EQ(*stored, moved);
    EXPECT_EQ(ReadWmiStandinJournal(m_wmiJournal).returned, 0) << "the stand-in's ConnectServer returned";
}

} // namespace
