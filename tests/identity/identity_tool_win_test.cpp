// The diagnostic tool, run as its users run it: a child process whose output is read
// from a pipe; with the run's browser runtime, without one, and with a per-user one.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ascii.h"
#include "identity/field_sanitizer.h"
#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/text.h"
#include "identity/user_agent.h"
#include "identity/wmi_query.h"
#include "identity_tool_output_win.h"
#include "runtime_registration.h"
#include "user_agent_layout.h"
#include "wil/resource.h"
#include "wmi_standin.h"

namespace {

const std::wstring kVersionSuffix = L"*" + std::wstring(kClientVersion);

// A field holds only what the sanitizer lets out: it is its own sanitised form, and
// none of the layout's separators.
void ExpectCleanField(const std::wstring& field, const char* which)
{
    EXPECT_FALSE(field.empty()) << which;
    EXPECT_EQ(SanitizeUserAgentField(field), field) << which;
    EXPECT_EQ(field.find_first_of(L";/()*"), std::wstring::npos) << which;
}

TEST(IdentityToolTest, FirstLineIsTheUserAgentAndTheLinesBelowAgreeWithIt)
{
    const testing_tool::ToolOutput output = testing_tool::RunIdentityTool();
    ASSERT_TRUE(output.started) << "cannot start " << LUMORA_IDENTITY_TOOL;
    EXPECT_EQ(output.exitCode, 0u);
    EXPECT_TRUE(output.linesEndInCrLf);
    ASSERT_EQ(output.lines.size(), 16u);

    // Prefix, four fields, ";Lumora)", the 9-character token, "*2026.5.11" and nothing more.
    const std::wstring& userAgent = output.lines[0];
    ASSERT_TRUE(userAgent.ends_with(kVersionSuffix));
    ASSERT_GE(userAgent.size(), kVersionSuffix.size() + 9);
    const std::wstring token = userAgent.substr(userAgent.size() - kVersionSuffix.size() - 9, 9);
    for (const wchar_t unit : token) {
        EXPECT_TRUE(IsAsciiLetterOrDigit(unit)) << "token unit " << static_cast<int>(unit);
    }
    const std::optional<testing_user_agent::UserAgentFields> fields = testing_user_agent::SplitUserAgent(userAgent);
    ASSERT_TRUE(fields.has_value());
    ExpectCleanField(fields->os, "OS field");
    ExpectCleanField(fields->processor, "processor field");
    ExpectCleanField(fields->memory, "memory field");
    ExpectCleanField(fields->model, "model field");

    // The labelled lines, in their order, each the value behind its field.
    const std::array<std::wstring_view, 5> labels
        = {L"OS label: ", L"Processor name: ", L"Normalised processor: ", L"Memory label: ", L"Machine model: "};
    std::array<std::wstring, 5> values;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        ASSERT_TRUE(output.lines[i + 1].starts_with(labels[i])) << "line " << i + 2;
        values[i] = output.lines[i + 1].substr(labels[i].size());
    }
    const auto& [osLabel, processorName, processorLabel, memoryLabel, machineModel] = values;

    EXPECT_EQ(SanitizeUserAgentField(osLabel), fields->os);
    EXPECT_EQ(NormalizeProcessorName(processorName), processorLabel);
    EXPECT_EQ(SanitizeUserAgentField(processorLabel), fields->processor);
    EXPECT_EQ(SanitizeUserAgentField(memoryLabel), fields->memory);
    EXPECT_EQ(SanitizeUserAgentField(machineModel), fields->model);
    EXPECT_EQ(userAgent, ComposeUserAgent(osLabel, processorLabel, memoryLabel, machineModel));

    // Same machine, same answers as the probes give in this process.
    EXPECT_EQ(osLabel, GetOsVersionLabel());
    EXPECT_EQ(processorName, GetProcessorName());
    EXPECT_EQ(memoryLabel, GetMemoryLabel());
    EXPECT_EQ(machineModel, GetMachineModel());

    // Then each raw value, named by class and property, as this process reads it.
    const std::pair<const wchar_t*, const wchar_t*> raw[]
        = {{L"Win32_Processor", L"Name"}, {L"Win32_Processor", L"Caption"}, {L"Win32_Processor", L"Manufacturer"},
            {L"Win32_ComputerSystem", L"Manufacturer"}, {L"Win32_ComputerSystem", L"Model"},
            {L"Win32_BaseBoard", L"Manufacturer"}, {L"Win32_BaseBoard", L"Product"}, {L"Win32_BIOS", L"Manufacturer"},
            {L"Win32_BIOS", L"SMBIOSBIOSVersion"}};
    for (std::size_t i = 0; i < std::size(raw); ++i) {
        const std::wstring label = std::wstring(raw[i].first) + L"." + raw[i].second + L": ";
        const std::wstring& line = output.lines[6 + i];
        ASSERT_TRUE(line.starts_with(label)) << "line " << 7 + i;
        EXPECT_EQ(line.substr(label.size()), QueryWmiProperty(raw[i].first, raw[i].second)) << "line " << 7 + i;
    }
    EXPECT_TRUE(output.lines[15].starts_with(L"WebView2 Runtime: "));
    EXPECT_EQ(output.standardError, "") << "every query answered";
}

// A WMI that never answers: the tool still ends, prints every line with "-" for each WMI
// value and the values made from them, and names each query that did not answer on
// standard error.
TEST(IdentityToolTest, WithWmiWedgedEndsAndSaysWhichQueriesDidNotAnswer)
{
    if (const std::string reason = WhyTheWmiStandinCannotBeRegistered(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    WedgedWmi wmi;
    ASSERT_TRUE(wmi.Set());

    const testing_tool::ToolOutput output = testing_tool::RunIdentityTool();
    ASSERT_TRUE(output.started) << "the tool did not end";
    EXPECT_EQ(wmi.Calls().entered, 1) << "the tool did not ask the stand-in";
    EXPECT_EQ(output.exitCode, 0u);
    EXPECT_TRUE(output.linesEndInCrLf);
    ASSERT_EQ(output.lines.size(), 16u);

    const std::optional<testing_user_agent::UserAgentFields> fields
        = testing_user_agent::SplitUserAgent(output.lines[0]);
    ASSERT_TRUE(fields) << ::testing::PrintToString(output.lines[0]);
    EXPECT_EQ(fields->processor, kMissingValue);
    EXPECT_EQ(fields->model, kMissingValue);
    EXPECT_EQ(fields->os, SanitizeUserAgentField(GetOsVersionLabel()));
    EXPECT_EQ(fields->memory, SanitizeUserAgentField(GetMemoryLabel()));
    for (const wchar_t* label : {L"Processor name", L"Normalised processor", L"Machine model"}) {
        EXPECT_EQ(testing_tool::LabelledValue(output, label), std::wstring(kMissingValue)) << label;
    }
    std::vector<std::string> unanswered;
    for (std::size_t i = 0; i < std::size(kProbedWmiProperties); ++i) {
        const std::wstring name
            = std::wstring(kProbedWmiProperties[i].className) + L"." + kProbedWmiProperties[i].propertyName;
        EXPECT_EQ(output.lines[6 + i], name + L": -");
        unanswered.push_back("lumora-identity: WMI did not answer the query for " + Utf8FromWide(name)
            + " within 10 s; it counts as missing (-)\r\n");
    }
    EXPECT_TRUE(output.lines[15].starts_with(L"WebView2 Runtime: "));
    std::string expectedError;
    for (const std::string& line : unanswered) {
        expectedError += line;
    }
    EXPECT_EQ(output.standardError, expectedError);
}

// The registrations of both hives for one test; the run's are put back afterwards.
class IdentityToolRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_runs = ReadRuntimeRegistration(HKEY_LOCAL_MACHINE, kStableChannel);
        ASSERT_TRUE(m_runs) << "the test run installs the stand-in runtime per machine";
    }
    void TearDown() override
    {
        if (!m_userFolder.empty()) {
            DeleteFileW((m_userFolder + kRuntimeClientLibrary).c_str());
        }
    }

    // A per-user runtime folder whose client library is an empty file: present, though
    // it would not load.
    std::wstring MakeUserRuntime(const wchar_t* version)
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring base = std::wstring(temp) + L"lumora-tool-" + std::to_wstring(GetCurrentProcessId());
        m_userFolder = base + L"\\" + version;
        for (const std::wstring& part :
            {base, m_userFolder, m_userFolder + L"\\EBWebView", m_userFolder + L"\\EBWebView\\x64"}) {
            CreateDirectoryW(part.c_str(), nullptr);
        }
        wil::unique_hfile file(CreateFileW((m_userFolder + kRuntimeClientLibrary).c_str(), GENERIC_WRITE, 0, nullptr,
            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_TRUE(file) << "cannot create the per-user library";
        return m_userFolder;
    }

    std::wstring RuntimeLine()
    {
        const testing_tool::ToolOutput output = testing_tool::RunIdentityTool();
        EXPECT_TRUE(output.started) << "cannot start " << LUMORA_IDENTITY_TOOL;
        EXPECT_EQ(output.exitCode, 0u);
        return output.lines.empty() ? std::wstring() : output.lines.back();
    }

    const SavedRuntimeRegistrations m_registrations;
    std::optional<std::wstring> m_runs;
    std::wstring m_userFolder;
};

TEST_F(IdentityToolRuntimeTest, NamesTheRunsPerMachineRuntime)
{
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: 120.0.2210.91, stable, per-machine, " + *m_runs);
}

TEST_F(IdentityToolRuntimeTest, SaysSoWhenNoRuntimeIsInstalled)
{
    ASSERT_TRUE(m_registrations.Clear());
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: none found");
}

// Named without being loaded: the loader would pass over the empty library, the tool
// names the first runtime in the loader's order whose library is there.
TEST_F(IdentityToolRuntimeTest, NamesAPerUserRuntimeBeforeThePerMachineOneWithoutLoadingIt)
{
    const std::wstring folder = MakeUserRuntime(L"121.0.2277.83");
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_CURRENT_USER, kStableChannel, folder + L"\\"));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: 121.0.2277.83, stable, per-user, " + folder);
}

} // namespace
