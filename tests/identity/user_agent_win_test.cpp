// ProbeUserAgent on threads in each COM state that a caller may leave them in, with
// the worker started first (as the shell does) or not at all (as the diagnostic tool
// does): against real WMI, the result is the diagnostic tool's first line, and its
// processor and model fields are what WMI tells a thread outside any apartment.

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "identity/field_sanitizer.h"
#include "identity/machine_model_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/text.h"
#include "identity/user_agent.h"
#include "identity_tool_output_win.h"
#include "user_agent_layout.h"

namespace {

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

struct CallerCase {
    const char* name;
    std::optional<DWORD> apartment; // CoInitializeEx's model; nothing: no COM at all
    bool workerStartedFirst;
};

void PrintTo(const CallerCase& row, std::ostream* out)
{
    *out << row.name;
}

const CallerCase kCallers[] = {
    {"SingleThreadedApartmentWorkerStartedFirst", COINIT_APARTMENTTHREADED, true},
    {"SingleThreadedApartmentNoWorker", COINIT_APARTMENTTHREADED, false},
    {"MultithreadedApartmentWorkerStartedFirst", COINIT_MULTITHREADED, true},
    {"NoComNoWorker", std::nullopt, false},
};

struct CallerOutcome {
    HRESULT initialised = E_UNEXPECTED;
    std::optional<APTTYPE> before;
    std::optional<APTTYPE> after;
    std::wstring userAgent;
};

// The order of WinMain: the worker first, then the apartment, later the user agent.
CallerOutcome BuildOnANewThread(const CallerCase& row)
{
    CallerOutcome outcome;
    std::thread([&] {
        if (row.workerStartedFirst) {
            StartUserAgentProbes();
        }
        if (row.apartment) {
            outcome.initialised = CoInitializeEx(nullptr, *row.apartment);
        }
        outcome.before = ApartmentOfThisThread();
        outcome.userAgent = ProbeUserAgent();
        outcome.after = ApartmentOfThisThread();
        if (row.apartment && SUCCEEDED(outcome.initialised)) {
            CoUninitialize();
        }
    }).join();
    return outcome;
}

class ProbeUserAgentCaller : public ::testing::TestWithParam<CallerCase> {};

TEST_P(ProbeUserAgentCaller, GivesTheDiagnosticToolsUserAgentWithRealProcessorAndModel)
{
    const CallerCase& row = GetParam();
    const testing_tool::ToolOutput tool = testing_tool::RunIdentityTool();
    ASSERT_TRUE(tool.started) << "cannot start " << LUMORA_IDENTITY_TOOL << ", error " << tool.startError;
    ASSERT_FALSE(tool.lines.empty());
    const WmiFields wmi = FieldsReadOnAFreshThread();
    // Real WMI answers both classes on Windows and under Wine.
    ASSERT_NE(wmi.processor, kMissingValue) << "Win32_Processor gave nothing";
    ASSERT_NE(wmi.model, kMissingValue) << "no machine model from WMI";

    const CallerOutcome outcome = BuildOnANewThread(row);

    if (row.apartment) {
        ASSERT_EQ(outcome.initialised, S_OK);
        EXPECT_EQ(IsSingleThreaded(outcome.before), *row.apartment == COINIT_APARTMENTTHREADED);
    } else {
        EXPECT_EQ(outcome.before, std::nullopt);
    }
    EXPECT_EQ(outcome.after, outcome.before) << "the caller's apartment changed";
    EXPECT_EQ(outcome.userAgent, tool.lines.front());
    const std::optional<testing_user_agent::UserAgentFields> fields
        = testing_user_agent::SplitUserAgent(outcome.userAgent);
    ASSERT_TRUE(fields) << ::testing::PrintToString(outcome.userAgent);
    EXPECT_EQ(fields->processor, wmi.processor);
    EXPECT_EQ(fields->model, wmi.model);
}

INSTANTIATE_TEST_SUITE_P(Threads, ProbeUserAgentCaller, ::testing::ValuesIn(kCallers),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
