// The diagnostic tool, run as its users run it: a child process whose output is read
// from a pipe; with the run's browser runtime, without one, with a per-user one, and
// with a fixed-version folder from a policy or the variable.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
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
#include "identity/missing_value.h"
#include "identity/user_agent.h"
#include "identity/wmi_query.h"
#include "identity_tool_output_win.h"
#include "runtime_registration.h"
#include "test_host.h"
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
    ASSERT_TRUE(output.started) << "cannot start " << LUMORA_IDENTITY_TOOL << ", error " << output.startError;
    EXPECT_EQ(output.exitCode, 0u);
    EXPECT_TRUE(output.linesEndInCrLf);
    ASSERT_EQ(output.lines.size(), 16u);

    // Prefix, four fields, ";Lumora)", the 9-character token, "*" and the client version, and nothing more.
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

// The registrations of both hives and the policies for one test; the run's are put
// back afterwards.
class IdentityToolRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningUnderWine()) {
            GTEST_SKIP() << kChangesRuntimeRegistration;
        }
        m_registrations.emplace();
        m_runs = ReadRuntimeRegistration(HKEY_LOCAL_MACHINE, kStableChannel);
        ASSERT_TRUE(m_runs) << "the test run installs the stand-in runtime per machine";
        ASSERT_TRUE(ClearRuntimePolicies());
    }
    void TearDown() override
    {
        for (const wchar_t* variable : kVariables) {
            SetEnvironmentVariableW(variable, nullptr);
        }
        if (m_registrations) {
            EXPECT_TRUE(ClearRuntimePolicies());
        }
        for (const std::wstring& folder : m_folders) {
            DeleteFileW((folder + kRuntimeClientLibrary).c_str());
        }
        for (const std::wstring& folder : m_folderTrees) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(folder), ignored);
        }
    }

    // The loader's variables that a case sets for the tool, which inherits them.
    static constexpr const wchar_t* kVariables[]
        = {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"WEBVIEW2_RELEASE_CHANNELS"};

    // A runtime folder whose client library is an empty file: present, though it would
    // not load; or a folder without one.
    std::wstring MakeRuntimeFolder(const wchar_t* name, bool library = true)
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        const std::wstring base = std::wstring(temp) + L"lumora-tool-" + std::to_wstring(GetCurrentProcessId());
        const std::wstring folder = base + L"\\" + name;
        for (const std::wstring& part : {base, folder, folder + L"\\EBWebView", folder + L"\\EBWebView\\x64"}) {
            CreateDirectoryW(part.c_str(), nullptr);
        }
        if (library) {
            wil::unique_hfile file(CreateFileW((folder + kRuntimeClientLibrary).c_str(), GENERIC_WRITE, 0, nullptr,
                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            EXPECT_TRUE(file) << "cannot create the library";
            m_folders.push_back(folder);
        }
        return folder;
    }

    std::wstring RuntimeLine(const std::wstring& currentFolder = {})
    {
        const testing_tool::ToolOutput output = testing_tool::RunIdentityTool(currentFolder);
        EXPECT_TRUE(output.started) << "cannot start " << LUMORA_IDENTITY_TOOL;
        EXPECT_EQ(output.exitCode, 0u);
        return output.lines.empty() ? std::wstring() : output.lines.back();
    }

    std::optional<SavedRuntimeRegistrations> m_registrations;
    std::optional<std::wstring> m_runs;
    std::vector<std::wstring> m_folders;
    std::vector<std::wstring> m_folderTrees; // removed whole after the case
};

TEST_F(IdentityToolRuntimeTest, NamesTheRunsPerMachineRuntime)
{
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: " LUMORA_STANDIN_RUNTIME_VERSION ", stable, per-machine, " + *m_runs);
}

TEST_F(IdentityToolRuntimeTest, SaysSoWhenNoRuntimeIsInstalled)
{
    ASSERT_TRUE(m_registrations->Clear());
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: none found");
}

TEST_F(IdentityToolRuntimeTest, NamesThePerMachineRuntimeBeforeAPerUserOneOfItsChannel)
{
    const std::wstring folder = MakeRuntimeFolder(L"121.0.2277.83");
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_CURRENT_USER, kStableChannel, folder));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: " LUMORA_STANDIN_RUNTIME_VERSION ", stable, per-machine, " + *m_runs);
}

// Named without being loaded: the loader would pass over the empty library, the tool
// names the first runtime in the loader's order whose library is there.
TEST_F(IdentityToolRuntimeTest, NamesAPerUserStableBeforeAPerMachineBetaWithoutLoadingIt)
{
    const std::wstring folder = MakeRuntimeFolder(L"121.0.2277.83");
    ASSERT_TRUE(m_registrations->Clear());
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_LOCAL_MACHINE, kBetaChannel, *m_runs));
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_CURRENT_USER, kStableChannel, folder + L"\\"));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: 121.0.2277.83, stable, per-user, " + folder);
}

// The shell's own policies, and the machine's before the user's.
TEST_F(IdentityToolRuntimeTest, NamesThePolicysFolderAsAFixedVersionRuntime)
{
    const std::wstring user = MakeRuntimeFolder(L"user-fixed");
    const std::wstring machine = MakeRuntimeFolder(L"machine-fixed");
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_CURRENT_USER, kFolderPolicy, L"lumora.exe", user));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: fixed version, policy BrowserExecutableFolder (HKCU), " + user);
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_LOCAL_MACHINE, kFolderPolicy, L"*", machine));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: fixed version, policy BrowserExecutableFolder (HKLM), " + machine);
}

TEST_F(IdentityToolRuntimeTest, APolicyForAnotherProgramIsNotTheShells)
{
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_LOCAL_MACHINE, kFolderPolicy, L"lumora-identity.exe", MakeRuntimeFolder(L"x")));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: " LUMORA_STANDIN_RUNTIME_VERSION ", stable, per-machine, " + *m_runs);
}

// The shell fails there without falling back, so the tool names no installed runtime.
TEST_F(IdentityToolRuntimeTest, SaysSoWhenTheNamedFolderHasNoLibrary)
{
    const std::wstring folder = MakeRuntimeFolder(L"empty-fixed", false);
    ASSERT_TRUE(SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.c_str()));
    const std::wstring line = RuntimeLine();
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    EXPECT_EQ(line,
        L"WebView2 Runtime: none found: fixed version, WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, " + folder
            + L", without a client library");
}

// A folder's name reads as the numbers the loader reads in it.
TEST_F(IdentityToolRuntimeTest, NamesTheVersionTheFoldersNameReadsAs)
{
    const std::wstring folder = MakeRuntimeFolder(L"130.0.2849");
    ASSERT_TRUE(m_registrations->Clear());
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_CURRENT_USER, kStableChannel, folder));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: 130.0.2849.0, stable, per-user, " + folder);
}

// The channel search kind puts the per-user canary first; the filter then keeps only
// the stable channel, then none.
TEST_F(IdentityToolRuntimeTest, FollowsTheChannelSearchKindAndTheFilter)
{
    const std::wstring canary = MakeRuntimeFolder(L"123.0.2380.0");
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_CURRENT_USER, kCanaryChannel, canary));
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_LOCAL_MACHINE, kChannelSearchKindPolicy, L"*", 1));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: 123.0.2380.0, canary, per-user, " + canary);
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_CURRENT_USER, kReleaseChannelsPolicy, L"lumora.exe", L" 0"));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: 120.0.2210.91, stable, per-machine, " + *m_runs);
    ASSERT_TRUE(SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNELS", L","));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: none found");
    // An empty kind reads as the most stable first, and hides the policy's.
    ASSERT_TRUE(SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNELS", L""));
    ASSERT_TRUE(SetEnvironmentVariableW(L"WEBVIEW2_CHANNEL_SEARCH_KIND", L""));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: 120.0.2210.91, stable, per-machine, " + *m_runs);
}

// An empty variable is there: it hides the policy's folder, and names none.
TEST_F(IdentityToolRuntimeTest, AnEmptyFolderVariableHidesThePolicysFolder)
{
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_LOCAL_MACHINE, kFolderPolicy, L"lumora.exe", MakeRuntimeFolder(L"fixed")));
    ASSERT_TRUE(SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L""));
    EXPECT_EQ(RuntimeLine(), L"WebView2 Runtime: 120.0.2210.91, stable, per-machine, " + *m_runs);
}

// The tool is installed beside the shell: a relative folder is its own folder's, not the
// current folder's.
TEST_F(IdentityToolRuntimeTest, ResolvesARelativeFolderAgainstItsOwnFolder)
{
    const std::wstring toolFolder = TextFromGrowingBuffer([](wchar_t* buffer, std::size_t capacity) {
        return GetCurrentDirectoryW(static_cast<DWORD>(capacity), buffer);
    });
    const std::wstring relative = L"lumora-tool-fixed-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring folder = toolFolder + L"\\" + relative;
    m_folderTrees.push_back(folder);
    std::filesystem::create_directories(std::filesystem::path(folder + L"\\EBWebView\\x64"));
    ASSERT_TRUE(wil::unique_hfile(CreateFileW((folder + kRuntimeClientLibrary).c_str(), GENERIC_WRITE, 0, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)));
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_CURRENT_USER, kFolderPolicy, L"*", relative));
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    EXPECT_EQ(RuntimeLine(temp), L"WebView2 Runtime: fixed version, policy BrowserExecutableFolder (HKCU), " + folder);
}

} // namespace
