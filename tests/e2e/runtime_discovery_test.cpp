// How the shell finds its browser runtime, seen from outside: with none installed it
// stays at its first caption and still closes cleanly; a per-user stable install is
// found before a per-machine beta, and a per-user canary before the per-machine stable
// when the channel search kind asks for the least stable first; a release-channel filter
// that lets nothing through leaves it without a runtime; the stand-in's build folder,
// named by an administrator's policy (also relative to the shell's folder) or given as
// a fixed-version runtime (as the tests on Windows load it), is loaded instead of the
// installed one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "placement_registry.h"
#include "runtime_registration.h"
#include "shell_fixture.h"
#include "standin_runtime.h"
#include "test_host.h"
#include "text/win32_strings.h"

namespace {

// Changes the runtime's registrations and policies for one test and puts the run's back.
class StandinRuntimeDiscoveryTest : public StandinShellTest {
protected:
    void SetUp() override
    {
        if (!RunningUnderWine()) {
            GTEST_SKIP() << kChangesRuntimeRegistration;
        }
        StandinShellTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        m_registrations.emplace();
        m_machine = ReadRuntimeRegistration(HKEY_LOCAL_MACHINE, kStableChannel);
        ASSERT_TRUE(m_machine) << "the test run installs the stand-in runtime per machine";
        ASSERT_TRUE(ClearRuntimePolicies());
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        if (m_registrations) {
            EXPECT_TRUE(ClearRuntimePolicies());
            m_registrations.reset();
        }
    }

    std::optional<SavedRuntimeRegistrations> m_registrations;
    std::optional<std::wstring> m_machine;
};

// The journal's environment creation loaded `library` as a runtime of `runtimeType`
// (0 installed, 1 fixed version).
void ExpectRuntimeCreatedFrom(const Journal& journal, const std::wstring& library, int runtimeType)
{
    const std::optional<size_t> created = journal.Find("environment.create");
    ASSERT_TRUE(created);
    EXPECT_EQ(WideFromUtf8(journal.events[*created].Text("module")), library);
    EXPECT_EQ(journal.events[*created].Integer("runtimeType"), runtimeType);
}

TEST_F(StandinRuntimeDiscoveryTest, WithoutARuntimeTheWindowStaysAtItsFirstCaptionAndClosesCleanly)
{
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_LOCAL_MACHINE, kStableChannel, std::nullopt));
    ASSERT_TRUE(Start());
    // The loader answers before the loop starts: once the loop answers, bring-up is over.
    DWORD_PTR ignored = 0;
    ASSERT_NE(
        SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kExitTimeout.count()), &ignored),
        0);
    EXPECT_EQ(WindowCaption(m_window), kInitialCaption);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    const std::optional<RECT> stored = StoredPlacement();
    ASSERT_TRUE(stored) << "closing saved no placement";
    EXPECT_EQ(*stored, m_closedRect);
    EXPECT_TRUE(CurrentJournal().events.empty()) << "a runtime was loaded";
    EXPECT_TRUE(m_site.Requests().empty());
}

// A copy of the run's stand-in, installed per user as the real runtime installs itself,
// under that version; its client library.
::testing::AssertionResult InstallPerUserCopy(
    const std::wstring& machineFolder, const wchar_t* version, const wchar_t* channel, std::wstring& library)
{
    const std::optional<std::wstring> variable = EnvironmentVariable(L"LOCALAPPDATA");
    if (!variable) {
        return ::testing::AssertionFailure() << "LOCALAPPDATA is not set";
    }
    const std::wstring& localAppData = *variable;
    const std::wstring folder = localAppData + L"\\Microsoft\\EdgeWebView\\Application\\" + version;
    for (const std::wstring& part : {localAppData + L"\\Microsoft", localAppData + L"\\Microsoft\\EdgeWebView",
             localAppData + L"\\Microsoft\\EdgeWebView\\Application", folder, folder + L"\\EBWebView",
             folder + L"\\EBWebView\\x64"}) {
        CreateDirectoryW(part.c_str(), nullptr);
    }
    library = folder + kRuntimeClientLibrary;
    if (!CopyFileW((machineFolder + kRuntimeClientLibrary).c_str(), library.c_str(), FALSE)) {
        return ::testing::AssertionFailure() << "cannot copy the stand-in: error " << GetLastError();
    }
    if (!WriteRuntimeRegistration(HKEY_CURRENT_USER, channel, folder)) {
        return ::testing::AssertionFailure() << "cannot register the copy";
    }
    return ::testing::AssertionSuccess();
}

// The channel decides first: the per-machine install comes first only within a channel.
TEST_F(StandinRuntimeDiscoveryTest, APerUserStableIsFoundBeforeAPerMachineBeta)
{
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_LOCAL_MACHINE, kStableChannel, std::nullopt));
    ASSERT_TRUE(WriteRuntimeRegistration(HKEY_LOCAL_MACHINE, kBetaChannel, *m_machine));
    std::wstring library;
    ASSERT_TRUE(InstallPerUserCopy(*m_machine, L"121.0.2277.83", kStableChannel, library));

    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectRuntimeCreatedFrom(CurrentJournal(), library, 0);
    DeleteFileW(library.c_str());
}

// The shell's own variable, with a leading blank, as the vendor's loader reads it; the
// copy's folder has three numbers, which read as 123.0.2380.0.
TEST_F(StandinRuntimeDiscoveryTest, TheChannelSearchKindFindsAPerUserCanaryBeforeThePerMachineStable)
{
    std::wstring library;
    ASSERT_TRUE(InstallPerUserCopy(*m_machine, L"123.0.2380", kCanaryChannel, library));
    m_environment[L"WEBVIEW2_CHANNEL_SEARCH_KIND"] = L" 1";

    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectRuntimeCreatedFrom(CurrentJournal(), library, 0);
    DeleteFileW(library.c_str());
}

// An administrator's filter that names no channel at all: the run's stable runtime is
// there, but the shell takes none.
TEST_F(StandinRuntimeDiscoveryTest, AReleaseChannelsPolicyOfOnlyACommaLeavesTheWindowEmpty)
{
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_LOCAL_MACHINE, kReleaseChannelsPolicy, L"*", L","));
    ASSERT_TRUE(Start());
    DWORD_PTR ignored = 0;
    ASSERT_NE(
        SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(kExitTimeout.count()), &ignored),
        0);
    EXPECT_EQ(WindowCaption(m_window), kInitialCaption);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    EXPECT_TRUE(CurrentJournal().events.empty()) << "a runtime was loaded";
}

// The folder's parts, split at its separators.
std::vector<std::wstring> PathParts(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(L'\\', start), path.size());
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// A relative policy folder is the shell's folder's, not the current one (the test's).
TEST_F(StandinRuntimeDiscoveryTest, ARelativePolicyFolderIsTheShellsFolders)
{
    const std::wstring folder = StandInRuntimeFolder();
    ASSERT_FALSE(folder.empty()) << "the stand-in's library is not in a runtime folder's layout";
    const std::wstring shell = ShellPath();
    const std::vector<std::wstring> from = PathParts(shell.substr(0, shell.find_last_of(L'\\')));
    const std::vector<std::wstring> to = PathParts(folder);
    std::size_t common = 0;
    while (common < from.size() && common < to.size()
        && CompareStringOrdinal(from[common].c_str(), -1, to[common].c_str(), -1, TRUE) == CSTR_EQUAL) {
        ++common;
    }
    ASSERT_GT(common, 0u) << "the shell and the stand-in are on different drives";
    std::wstring relative;
    for (std::size_t i = common; i < from.size(); ++i) {
        relative += L"..\\";
    }
    for (std::size_t i = common; i < to.size(); ++i) {
        relative += to[i] + (i + 1 < to.size() ? L"\\" : L"");
    }
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_CURRENT_USER, kFolderPolicy, L"lumora.exe", relative));
    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectRuntimeCreatedFrom(CurrentJournal(), folder + kRuntimeClientLibrary, 1);
}

// An administrator's policy for the shell's own executable name pins its runtime.
TEST_F(StandinRuntimeDiscoveryTest, ThePolicysFolderIsLoadedAsAFixedVersionRuntime)
{
    const std::wstring folder = StandInRuntimeFolder();
    ASSERT_FALSE(folder.empty()) << "the stand-in's library is not in a runtime folder's layout";
    ASSERT_TRUE(WriteRuntimePolicy(HKEY_CURRENT_USER, kFolderPolicy, L"lumora.exe", folder));
    ASSERT_TRUE(Start());
    EXPECT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectRuntimeCreatedFrom(CurrentJournal(), folder + kRuntimeClientLibrary, 1);
}

TEST_F(StandinShellTest, TheStandInsBuildFolderAsAFixedVersionRuntimeIsLoadedBeforeTheInstalledOne)
{
    const std::wstring folder = StandInRuntimeFolder();
    ASSERT_FALSE(folder.empty()) << "the stand-in's library is not in a runtime folder's layout";
    constexpr wchar_t kFixedFolderVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
    ASSERT_EQ(GetEnvironmentVariableW(kFixedFolderVariable, nullptr, 0), 0u) << "the test run set a fixed folder";
    // The shell inherits this process's environment.
    ASSERT_TRUE(SetEnvironmentVariableW(kFixedFolderVariable, folder.c_str()));
    const ::testing::AssertionResult started = Start();
    SetEnvironmentVariableW(kFixedFolderVariable, nullptr);
    ASSERT_TRUE(started);
    EXPECT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectRuntimeCreatedFrom(CurrentJournal(), folder + kRuntimeClientLibrary, 1);
}

} // namespace
