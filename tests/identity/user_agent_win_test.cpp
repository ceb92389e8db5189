// The user agent's probes on their worker, started from threads in each COM state that a
// caller may leave them in: against real WMI, once the worker's message has come, the
// user agent is the diagnostic tool's first line, and its processor and model fields
// are what WMI tells a thread outside any apartment. Against a WMI that never answers,
// the user agent is there at once, with "-" in those two fields.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "identity/field_sanitizer.h"
#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/missing_value.h"
#include "identity/user_agent_win.h"
#include "identity_tool_output_win.h"
#include "user_agent_layout.h"
#include "wil/resource.h"
#include "wmi_standin.h"

namespace {

constexpr UINT kFinishedMessage = WM_APP + 7;
// Only keeps a broken run from hanging; nothing is timed.
constexpr DWORD kMessageTimeoutMilliseconds = 60'000;

// The apartment the calling thread joined itself; nothing for a thread without COM of
// its own, which counts as in the multithreaded apartment while one exists.
std::optional<APTTYPE> ApartmentOfThisThread()
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(CoGetApartmentType(&type, &qualifier)) || qualifier == APTTYPEQUALIFIER_IMPLICIT_MTA) {
        return std::nullopt;
    }
    return type;
}

bool IsSingleThreaded(std::optional<APTTYPE> type)
{
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA;
}

struct WmiFields {
    std::wstring processor;
    std::wstring model;
};

// The two WMI-backed fields as a thread that never initialised COM reads them.
WmiFields FieldsReadOnAFreshThread()
{
    WmiFields fields;
    std::thread([&fields] {
        fields.processor = SanitizeUserAgentField(NormalizeProcessorName(GetProcessorName()));
        fields.model = SanitizeUserAgentField(GetMachineModel());
    }).join();
    return fields;
}

// Pumps the thread's queue until the worker's message for `window` has come.
bool WaitForFinishedMessage(HWND window)
{
    const ULONGLONG deadline = GetTickCount64() + kMessageTimeoutMilliseconds;
    while (GetTickCount64() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.hwnd == window && message.message == kFinishedMessage) {
                return true;
            }
            DispatchMessageW(&message);
        }
    }
    return false;
}

wil::unique_hwnd MessageWindow()
{
    return wil::unique_hwnd(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
}

struct CallerCase {
    const char* name;
    std::optional<DWORD> apartment; // CoInitializeEx's model; nothing: no COM at all
};

void PrintTo(const CallerCase& row, std::ostream* out)
{
    *out << row.name;
}

const CallerCase kCallers[] = {
    {"SingleThreadedApartment", COINIT_APARTMENTTHREADED},
    {"MultithreadedApartment", COINIT_MULTITHREADED},
    {"NoCom", std::nullopt},
};

struct CallerOutcome {
    HRESULT initialised = E_UNEXPECTED;
    std::optional<APTTYPE> before;
    std::optional<APTTYPE> after;
    bool messageCame = false;
    bool finished = false;
    std::wstring userAgent;
};

// The order of WinMain: the window, the worker, then the apartment; later the user agent.
CallerOutcome ComposeOnANewThread(const CallerCase& row)
{
    CallerOutcome outcome;
    std::thread([&] {
        const wil::unique_hwnd window = MessageWindow();
        StartUserAgentProbes(window.get(), kFinishedMessage);
        if (row.apartment) {
            outcome.initialised = CoInitializeEx(nullptr, *row.apartment);
        }
        outcome.before = ApartmentOfThisThread();
        outcome.messageCame = WaitForFinishedMessage(window.get());
        outcome.finished = UserAgentProbesFinished();
        outcome.userAgent = ComposeUserAgentSoFar();
        outcome.after = ApartmentOfThisThread();
        if (row.apartment && SUCCEEDED(outcome.initialised)) {
            CoUninitialize();
        }
    }).join();
    return outcome;
}

class UserAgentProbesCaller : public ::testing::TestWithParam<CallerCase> {};

TEST_P(UserAgentProbesCaller, GiveTheDiagnosticToolsUserAgentWithRealProcessorAndModel)
{
    const CallerCase& row = GetParam();
    const testing_tool::ToolOutput tool = testing_tool::RunIdentityTool();
    ASSERT_TRUE(tool.started) << "cannot start " << LUMORA_IDENTITY_TOOL << ", error " << tool.startError;
    ASSERT_FALSE(tool.lines.empty());
    const WmiFields wmi = FieldsReadOnAFreshThread();
    // Real WMI answers both classes on Windows and under Wine.
    ASSERT_NE(wmi.processor, kMissingValue) << "Win32_Processor gave nothing";
    ASSERT_NE(wmi.model, kMissingValue) << "no machine model from WMI";

    const CallerOutcome outcome = ComposeOnANewThread(row);

    if (row.apartment) {
        ASSERT_EQ(outcome.initialised, S_OK);
        EXPECT_EQ(IsSingleThreaded(outcome.before), *row.apartment == COINIT_APARTMENTTHREADED);
    } else {
        EXPECT_EQ(outcome.before, std::nullopt);
    }
    EXPECT_EQ(outcome.after, outcome.before) << "the caller's apartment changed";
    ASSERT_TRUE(outcome.messageCame) << "the worker posted nothing";
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.userAgent, tool.lines.front());
    const std::optional<testing_user_agent::UserAgentFields> fields
        = testing_user_agent::SplitUserAgent(outcome.userAgent);
    ASSERT_TRUE(fields) << ::testing::PrintToString(outcome.userAgent);
    EXPECT_EQ(fields->processor, wmi.processor);
    EXPECT_EQ(fields->model, wmi.model);
}

INSTANTIATE_TEST_SUITE_P(Threads, UserAgentProbesCaller, ::testing::ValuesIn(kCallers),
    [](const auto& info) { return std::string(info.param.name); });

// The worker is left in a ConnectServer that never returns; the process still ends
// when the test is over.
TEST(UserAgentProbesTest, WithWmiWedgedTheUserAgentIsThereAtOnceWithoutProcessorAndModel)
{
    if (const std::string reason = WhyTheWmiStandinCannotBeRegistered(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    WedgedWmi wmi;
    ASSERT_TRUE(wmi.Set());

    const wil::unique_hwnd window = MessageWindow();
    StartUserAgentProbes(window.get(), kFinishedMessage);
    // Once the worker is inside ConnectServer, it stays there.
    ASSERT_TRUE(wmi.WaitUntilEntered()) << "the worker never reached the stand-in's ConnectServer";
    EXPECT_EQ(wmi.Calls().entered, 1);
    EXPECT_EQ(wmi.Calls().returned, 0);

    EXPECT_FALSE(UserAgentProbesFinished());
    const std::wstring userAgent = ComposeUserAgentSoFar();
    const std::optional<testing_user_agent::UserAgentFields> fields = testing_user_agent::SplitUserAgent(userAgent);
    ASSERT_TRUE(fields) << ::testing::PrintToString(userAgent);
    EXPECT_EQ(fields->processor, kMissingValue);
    EXPECT_EQ(fields->model, kMissingValue);
    // The two probes without WMI are not held up.
    EXPECT_EQ(fields->os, SanitizeUserAgentField(GetOsVersionLabel()));
    EXPECT_EQ(fields->memory, SanitizeUserAgentField(GetMemoryLabel()));
    EXPECT_NE(fields->memory, kMissingValue);
}

} // namespace
