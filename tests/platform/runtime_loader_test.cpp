// The runtime loader under Wine: real registrations in both hives and every channel,
// real folders with and without a client library (or with one that does not load, or
// lacks the entry point), the loader's variables and an administrator's policies, and
// which library it calls with which runtime type and user-data folder. On Windows only
// the cases that need no registration or policy of their own run.
#include <WebView2.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime_registration.h"
#include "test_host.h"
#include "text/win32_strings.h"
#include "wil/resource.h"

namespace {

constexpr const wchar_t* kChannels[] = {kStableChannel, kBetaChannel, kDevChannel, kCanaryChannel, kInternalChannel};
enum Channel { kStable, kBeta, kDev, kCanary, kInternal };

constexpr const wchar_t* kVariables[] = {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
    L"WEBVIEW2_USER_DATA_FOLDER", L"LUMORA_LOADER_CALL"};

constexpr HRESULT kRecorded = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x2ec);
constexpr wchar_t kCallerDataFolder[] = L"C:\\users\\Public\\caller-data";
constexpr wchar_t kVariableDataFolder[] = L"C:\\users\\Public\\variable-data";
constexpr wchar_t kMachinePolicyDataFolder[] = L"C:\\users\\Public\\machine-policy-data";
constexpr wchar_t kUserPolicyDataFolder[] = L"C:\\users\\Public\\user-policy-data";
constexpr wchar_t kRelativeFixedFolder[] = L"loader-test-fixed";

std::wstring ProgramFolder()
{
    const std::wstring path = ModulePath();
    return path.substr(0, path.find_last_of(L'\\'));
}

// What a runtime folder holds as its client library.
enum class Library {
    kWorking,
    kMissing,
    kEmpty, // a 0-byte file, which does not load
    kWithoutEntryPoint, // a library that loads but does not export the entry point
};

// A fixed-version folder of a case: given, from the variable or from a policy.
enum class Fixed {
    kNone,
    kAbsolute,
    kAbsoluteWithoutLibrary,
    kAbsoluteEmptyLibrary,
    kAbsoluteWithoutEntryPoint,
    kRelative,
    kEmptyValue, // named as the empty string, which counts as no folder
};

struct Install {
    HKEY hive;
    Channel channel;
    const wchar_t* version;
    Library library = Library::kWorking;
    bool relativePath = false; // registered without its drive
};

// The value a policy sets for a program: the test program's own file name, the same in
// capitals, or "*".
enum class ValueName { kOwn, kOwnInCapitals, kEveryProgram };

// One policy value: a folder of that kind (BrowserExecutableFolder), a string or a number.
struct Policy {
    HKEY hive;
    const wchar_t* policy;
    ValueName valueName = ValueName::kOwn;
    Fixed folder = Fixed::kNone;
    const wchar_t* text = nullptr;
    std::optional<DWORD> number = std::nullopt;
};

// What the loader must have called: the install of that index, a fixed folder (given,
// the variable's, or the one of policy i: PolicyFolder(i)), nothing (no runtime found),
// or nothing with the failure of loading the named folder's library.
enum Winner : int { kNothing = -1, kExplicitFolder = -2, kVariableFolder = -3, kLoadFailure = -4 };
constexpr int PolicyFolder(int policy)
{
    return -10 - policy;
}

struct LoaderCase {
    const char* name;
    std::vector<Install> installs = {};
    std::vector<Policy> policies = {};
    Fixed explicitFolder = Fixed::kNone;
    Fixed variableFolder = Fixed::kNone;
    const wchar_t* channelPreference = nullptr;
    const wchar_t* callerDataFolder = kCallerDataFolder;
    const wchar_t* dataFolderVariable = nullptr;
    int winner = kNothing;
    const wchar_t* dataFolder = kCallerDataFolder; // what the runtime is given; null: none
};

void PrintTo(const LoaderCase& c, std::ostream* out)
{
    *out << c.name;
}

const HKEY kMachine = HKEY_LOCAL_MACHINE;
const HKEY kUser = HKEY_CURRENT_USER;
// Canary and stable: the order of the channels decides.
const std::vector<Install> kCanaryAndStable
    = {{kMachine, kCanary, L"123.0.2380.0"}, {kUser, kStable, L"120.0.2210.91"}};
const std::vector<Install> kOneStable = {{kMachine, kStable, L"120.0.2210.91"}};

const LoaderCase kCases[] = {
    {.name = "NothingInstalled"},
    {.name = "PerMachineStable", .installs = kOneStable, .winner = 0},
    {.name = "PerMachineBeforePerUser",
        .installs = {{kUser, kStable, L"121.0.2277.83"}, {kMachine, kStable, L"120.0.2210.91"}},
        .winner = 1},
    {.name = "PerUserStableBeforePerMachineBeta",
        .installs = {{kMachine, kBeta, L"121.0.2277.4"}, {kUser, kStable, L"120.0.2210.91"}},
        .winner = 1},
    {.name = "OldestAcceptedVersion", .installs = {{kMachine, kStable, L"86.0.616.0"}}, .winner = 0},
    {.name = "JustTooOld", .installs = {{kMachine, kStable, L"86.0.615.99"}}},
    {.name = "PerMachineTooOldFallsToPerUser",
        .installs = {{kMachine, kStable, L"86.0.615.99"}, {kUser, kStable, L"86.0.616.0"}},
        .winner = 1},
    {.name = "UnreadableVersion", .installs = {{kMachine, kStable, L"current"}}},
    {.name = "FolderWithoutLibraryFallsToNextChannel",
        .installs = {{kMachine, kStable, L"120.0.2210.91", Library::kMissing}, {kMachine, kBeta, L"121.0.2277.4"}},
        .winner = 1},
    {.name = "EmptyLibraryPassedOverForThePerUserRuntime",
        .installs = {{kMachine, kStable, L"121.0.2277.83", Library::kEmpty}, {kUser, kStable, L"120.0.2210.91"}},
        .winner = 1},
    {.name = "LibraryWithoutEntryPointPassedOverForThePerUserRuntime",
        .installs
        = {{kMachine, kStable, L"121.0.2277.83", Library::kWithoutEntryPoint}, {kUser, kStable, L"120.0.2210.91"}},
        .winner = 1},
    {.name = "BothBrokenPassedOverForARuntimeOfALaterChannel",
        .installs = {{kMachine, kStable, L"121.0.2277.83", Library::kEmpty},
            {kUser, kStable, L"120.0.2210.91", Library::kWithoutEntryPoint}, {kUser, kBeta, L"121.0.2277.4"}},
        .winner = 2},
    {.name = "OnlyBrokenLibrariesIsNoRuntime",
        .installs = {{kMachine, kStable, L"121.0.2277.83", Library::kEmpty},
            {kUser, kStable, L"120.0.2210.91", Library::kWithoutEntryPoint}}},
    {.name = "RelativeRegisteredFolderIsNoRuntime",
        .installs = {{kMachine, kStable, L"120.0.2210.91", Library::kWorking, true}}},
    {.name = "StableBeforeCanary",
        .installs
        = {{kMachine, kCanary, L"123.0.2380.0"}, {kUser, kDev, L"122.0.2353.0"}, {kMachine, kStable, L"120.0.2210.91"}},
        .winner = 2},
    {.name = "PreferenceOneReversesTheChannels",
        .installs
        = {{kMachine, kCanary, L"123.0.2380.0"}, {kUser, kDev, L"122.0.2353.0"}, {kMachine, kStable, L"120.0.2210.91"}},
        .channelPreference = L"1",
        .winner = 0},
    {.name = "PreferenceZeroKeepsTheOrder",
        .installs = {{kUser, kDev, L"122.0.2353.0"}, {kMachine, kBeta, L"121.0.2277.4"}},
        .channelPreference = L"0",
        .winner = 1},
    {.name = "PreferenceTwoKeepsTheOrder", .installs = kCanaryAndStable, .channelPreference = L"2", .winner = 1},
    {.name = "OnlyInternal", .installs = {{kMachine, kInternal, L"124.0.2400.0"}}, .winner = 0},
    {.name = "CanaryBeforeInternal",
        .installs = {{kUser, kInternal, L"124.0.2400.0"}, {kMachine, kCanary, L"123.0.2380.0"}},
        .winner = 1},
    {.name = "PreferenceOnePutsInternalFirst",
        .installs = {{kMachine, kCanary, L"123.0.2380.0"}, {kUser, kInternal, L"124.0.2400.0"}},
        .channelPreference = L"1",
        .winner = 1},
    {.name = "VariableFolderInsteadOfInstalled",
        .installs = kOneStable,
        .variableFolder = Fixed::kAbsolute,
        .winner = kVariableFolder},
    {.name = "RelativeVariableFolderIsNoRuntime", .installs = kOneStable, .variableFolder = Fixed::kRelative},
    {.name = "VariableFolderWithoutLibraryIsNoRuntime",
        .installs = kOneStable,
        .variableFolder = Fixed::kAbsoluteWithoutLibrary},
    {.name = "VariableFolderBeforeExplicitFolder",
        .installs = kOneStable,
        .explicitFolder = Fixed::kAbsolute,
        .variableFolder = Fixed::kAbsolute,
        .winner = kVariableFolder},
    {.name = "EmptyVariableFolderCountsAsUnset",
        .installs = kOneStable,
        .explicitFolder = Fixed::kAbsolute,
        .variableFolder = Fixed::kEmptyValue,
        .winner = kExplicitFolder},
    {.name = "EmptyExplicitFolderCountsAsNone",
        .installs = kOneStable,
        .explicitFolder = Fixed::kEmptyValue,
        .winner = 0},
    {.name = "ExplicitFolderInsteadOfInstalled",
        .installs = kOneStable,
        .explicitFolder = Fixed::kAbsolute,
        .winner = kExplicitFolder},
    {.name = "ExplicitRelativeFolderIsTheProgramsFolder",
        .explicitFolder = Fixed::kRelative,
        .winner = kExplicitFolder},
    {.name = "ExplicitFolderWithoutLibraryIsNoRuntime",
        .installs = kOneStable,
        .explicitFolder = Fixed::kAbsoluteWithoutLibrary},
    {.name = "ExplicitFolderWithEmptyLibraryFailsWithoutFallingBack",
        .installs = kOneStable,
        .explicitFolder = Fixed::kAbsoluteEmptyLibrary,
        .winner = kLoadFailure},
    {.name = "VariableFolderWithoutEntryPointFailsWithoutFallingBack",
        .installs = kOneStable,
        .variableFolder = Fixed::kAbsoluteWithoutEntryPoint,
        .winner = kLoadFailure},
    {.name = "NoDataFolderIsNull",
        .installs = kOneStable,
        .callerDataFolder = nullptr,
        .winner = 0,
        .dataFolder = nullptr},
    {.name = "DataFolderVariableBeforeTheCallers",
        .installs = kOneStable,
        .dataFolderVariable = kVariableDataFolder,
        .winner = 0,
        .dataFolder = kVariableDataFolder},
    {.name = "MachinePolicyFolderInsteadOfInstalled",
        .installs = kOneStable,
        .policies = {{kMachine, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .winner = PolicyFolder(0)},
    {.name = "UserPolicyFolderInsteadOfInstalled",
        .installs = kOneStable,
        .policies = {{kUser, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .winner = PolicyFolder(0)},
    {.name = "PolicyFolderForEveryProgram",
        .installs = kOneStable,
        .policies = {{kUser, kFolderPolicy, ValueName::kEveryProgram, Fixed::kAbsolute}},
        .winner = PolicyFolder(0)},
    {.name = "PolicyForTheProgramInCapitals",
        .installs = kOneStable,
        .policies = {{kMachine, kFolderPolicy, ValueName::kOwnInCapitals, Fixed::kAbsolute}},
        .winner = PolicyFolder(0)},
    {.name = "PolicyFolderWithoutLibraryIsNoRuntime",
        .installs = kOneStable,
        .policies = {{kMachine, kFolderPolicy, ValueName::kOwn, Fixed::kAbsoluteWithoutLibrary}}},
    {.name = "PolicyFolderWithEmptyLibraryFailsWithoutFallingBack",
        .installs = kOneStable,
        .policies = {{kUser, kFolderPolicy, ValueName::kOwn, Fixed::kAbsoluteEmptyLibrary}},
        .winner = kLoadFailure},
    {.name = "VariableFolderBeforePolicyFolder",
        .policies = {{kMachine, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .variableFolder = Fixed::kAbsolute,
        .winner = kVariableFolder},
    {.name = "PolicyFolderBeforeExplicitFolder",
        .policies = {{kUser, kFolderPolicy, ValueName::kEveryProgram, Fixed::kAbsolute}},
        .explicitFolder = Fixed::kAbsolute,
        .winner = PolicyFolder(0)},
    {.name = "MachinePolicyFolderBeforeUserPolicyFolder",
        .policies = {{kUser, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute},
            {kMachine, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .winner = PolicyFolder(1)},
    {.name = "ProgramsPolicyFolderBeforeEveryProgramsOne",
        .policies = {{kMachine, kFolderPolicy, ValueName::kEveryProgram, Fixed::kAbsolute},
            {kMachine, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .winner = PolicyFolder(1)},
    {.name = "MachinePreferencePolicyAsStringReverses",
        .installs = kCanaryAndStable,
        .policies = {{kMachine, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, L"1"}},
        .winner = 0},
    {.name = "MachinePreferencePolicyAsNumberReverses",
        .installs = kCanaryAndStable,
        .policies = {{kMachine, kChannelPreferencePolicy, ValueName::kEveryProgram, Fixed::kNone, nullptr, 1}},
        .winner = 0},
    {.name = "UserPreferencePolicyAsStringReverses",
        .installs = kCanaryAndStable,
        .policies = {{kUser, kChannelPreferencePolicy, ValueName::kEveryProgram, Fixed::kNone, L"1"}},
        .winner = 0},
    {.name = "UserPreferencePolicyAsNumberReverses",
        .installs = kCanaryAndStable,
        .policies = {{kUser, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, nullptr, 1}},
        .winner = 0},
    {.name = "PreferencePolicyZeroKeepsTheOrder",
        .installs = kCanaryAndStable,
        .policies = {{kMachine, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, nullptr, 0}},
        .winner = 1},
    {.name = "PreferenceVariableBeforePolicy",
        .installs = kCanaryAndStable,
        .policies = {{kMachine, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, nullptr, 1}},
        .channelPreference = L"0",
        .winner = 1},
    {.name = "MachinePreferencePolicyBeforeUserPolicy",
        .installs = kCanaryAndStable,
        .policies = {{kUser, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, nullptr, 1},
            {kMachine, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, nullptr, 0}},
        .winner = 1},
    {.name = "MachineDataFolderPolicyBeforeTheCallers",
        .installs = kOneStable,
        .policies = {{kMachine, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, kMachinePolicyDataFolder}},
        .winner = 0,
        .dataFolder = kMachinePolicyDataFolder},
    {.name = "UserDataFolderPolicyWithoutTheCallers",
        .installs = kOneStable,
        .policies = {{kUser, kDataFolderPolicy, ValueName::kEveryProgram, Fixed::kNone, kUserPolicyDataFolder}},
        .callerDataFolder = nullptr,
        .winner = 0,
        .dataFolder = kUserPolicyDataFolder},
    {.name = "DataFolderVariableBeforePolicy",
        .installs = kOneStable,
        .policies = {{kMachine, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, kMachinePolicyDataFolder}},
        .dataFolderVariable = kVariableDataFolder,
        .winner = 0,
        .dataFolder = kVariableDataFolder},
    {.name = "MachineDataFolderPolicyBeforeUserPolicy",
        .installs = kOneStable,
        .policies = {{kUser, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, kUserPolicyDataFolder},
            {kMachine, kDataFolderPolicy, ValueName::kEveryProgram, Fixed::kNone, kMachinePolicyDataFolder}},
        .winner = 0,
        .dataFolder = kMachinePolicyDataFolder},
};

// A fixed folder, given or from the variable, decides alone; every other case depends
// on the registrations of the installed runtimes or on policies.
bool DependsOnRegistrations(const LoaderCase& c)
{
    const auto namesAFolder = [](Fixed folder) { return folder != Fixed::kNone && folder != Fixed::kEmptyValue; };
    return !c.policies.empty() || (!namesAFolder(c.explicitFolder) && !namesAFolder(c.variableFolder));
}

std::wstring PolicyValueName(ValueName name)
{
    const std::wstring path = ModulePath();
    std::wstring own = path.substr(path.find_last_of(L'\\') + 1);
    switch (name) {
    case ValueName::kOwn:
        return own;
    case ValueName::kOwnInCapitals:
        for (wchar_t& unit : own) {
            if (unit >= L'a' && unit <= L'z') {
                unit = static_cast<wchar_t>(unit - L'a' + L'A');
            }
        }
        return own;
    case ValueName::kEveryProgram:
        break;
    }
    return L"*";
}

class RuntimeLoaderTest : public ::testing::TestWithParam<LoaderCase> {
protected:
    void SetUp() override
    {
        // On Windows the registry stays as it is: the machine's own registrations take
        // the place of a case's installs where a fixed folder decides.
        if (RunningUnderWine()) {
            m_registrations.emplace();
            ASSERT_TRUE(m_registrations->Clear());
            ASSERT_TRUE(ClearRuntimePolicies());
        } else if (DependsOnRegistrations(GetParam())) {
            GTEST_SKIP() << kChangesRuntimeRegistration;
        }
        for (const wchar_t* name : kVariables) {
            m_savedVariables.emplace_back(name, EnvironmentVariable(name));
            SetEnvironmentVariableW(name, nullptr);
        }
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // A folder per case: a loaded library stays loaded, so no two cases share a path.
        m_root = std::wstring(temp) + L"lumora-loader-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(GetTickCount64());
        CreateDirectoryW(m_root.c_str(), nullptr);
        m_recorder = ProgramFolder() + L"\\recording_runtime\\EmbeddedBrowserWebView.dll";
        m_entryless = ProgramFolder() + L"\\entryless_runtime\\EmbeddedBrowserWebView.dll";
        ASSERT_NE(GetFileAttributesW(m_recorder.c_str()), INVALID_FILE_ATTRIBUTES) << "missing test library";
        ASSERT_NE(GetFileAttributesW(m_entryless.c_str()), INVALID_FILE_ATTRIBUTES) << "missing test library";
    }

    void TearDown() override
    {
        for (const auto& [name, value] : m_savedVariables) {
            SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
        }
        if (m_registrations) {
            EXPECT_TRUE(ClearRuntimePolicies());
        }
    }

    // A runtime folder with that client library; its path.
    std::wstring MakeRuntimeFolder(const std::wstring& folder, Library library)
    {
        CreateDirectoryW((folder + L"\\EBWebView").c_str(), nullptr);
        CreateDirectoryW((folder + L"\\EBWebView\\x64").c_str(), nullptr);
        const std::wstring target = folder + kRuntimeClientLibrary;
        switch (library) {
        case Library::kWorking:
        case Library::kWithoutEntryPoint:
            EXPECT_TRUE(
                CopyFileW((library == Library::kWorking ? m_recorder : m_entryless).c_str(), target.c_str(), FALSE))
                << "copying to " << std::string(folder.begin(), folder.end());
            break;
        case Library::kEmpty:
            EXPECT_TRUE(wil::unique_hfile(
                CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)))
                << "creating " << std::string(target.begin(), target.end());
            break;
        case Library::kMissing:
            break;
        }
        return folder;
    }

    std::wstring NewFolder(const std::wstring& name)
    {
        const std::wstring folder = m_root + L"\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        return folder;
    }

    // The folder argument, variable or policy of a case, and the library it leads to.
    std::wstring FixedFolder(Fixed kind, const std::wstring& name)
    {
        switch (kind) {
        case Fixed::kAbsolute:
            return MakeRuntimeFolder(NewFolder(name), Library::kWorking);
        case Fixed::kAbsoluteWithoutLibrary:
            return MakeRuntimeFolder(NewFolder(name), Library::kMissing);
        case Fixed::kAbsoluteEmptyLibrary:
            return MakeRuntimeFolder(NewFolder(name), Library::kEmpty);
        case Fixed::kAbsoluteWithoutEntryPoint:
            return MakeRuntimeFolder(NewFolder(name), Library::kWithoutEntryPoint);
        case Fixed::kRelative: {
            const std::wstring inProgramFolder = ProgramFolder() + L"\\" + kRelativeFixedFolder;
            CreateDirectoryW(inProgramFolder.c_str(), nullptr);
            MakeRuntimeFolder(inProgramFolder, Library::kWorking);
            return kRelativeFixedFolder;
        }
        case Fixed::kEmptyValue:
        case Fixed::kNone:
            break;
        }
        return {};
    }

    std::wstring m_root;
    std::wstring m_recorder;
    std::wstring m_entryless;
    // Under Wine: the run's own prefix, whose registrations and policies a case replaces.
    std::optional<SavedRuntimeRegistrations> m_registrations;

private:
    std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> m_savedVariables;
};

// A handler that must never run: the loader hands it on and the test library drops it.
struct UnusedHandler : ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Environment*) override
    {
        ++calls;
        return S_OK;
    }
    int calls = 0;
};

TEST_P(RuntimeLoaderTest, CallsTheLibraryTheRulesChoose)
{
    const LoaderCase& c = GetParam();

    std::vector<std::wstring> installFolders;
    for (std::size_t i = 0; i < c.installs.size(); ++i) {
        const Install& install = c.installs[i];
        const std::wstring folder = NewFolder(L"install" + std::to_wstring(i)) + L"\\" + install.version;
        CreateDirectoryW(folder.c_str(), nullptr);
        MakeRuntimeFolder(folder, install.library);
        installFolders.push_back(folder);
        if (m_registrations) {
            ASSERT_TRUE(WriteRuntimeRegistration(
                install.hive, kChannels[install.channel], install.relativePath ? folder.substr(2) : folder));
        }
    }
    std::vector<std::wstring> policyFolders;
    for (std::size_t i = 0; i < c.policies.size(); ++i) {
        const Policy& policy = c.policies[i];
        policyFolders.push_back(FixedFolder(policy.folder, L"policy" + std::to_wstring(i)));
        const std::wstring valueName = PolicyValueName(policy.valueName);
        const bool written = policy.number ? WriteRuntimePolicy(policy.hive, policy.policy, valueName, *policy.number)
                                           : WriteRuntimePolicy(policy.hive, policy.policy, valueName,
                                               policy.text != nullptr ? policy.text : policyFolders.back());
        ASSERT_TRUE(written) << "policy " << i;
    }
    const std::wstring explicitFolder = FixedFolder(c.explicitFolder, L"explicit");
    const std::wstring variableFolder = FixedFolder(c.variableFolder, L"variable");
    if (c.variableFolder != Fixed::kNone) {
        SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", variableFolder.c_str());
    }
    if (c.channelPreference != nullptr) {
        SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", c.channelPreference);
    }
    if (c.dataFolderVariable != nullptr) {
        SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", c.dataFolderVariable);
    }

    UnusedHandler handler;
    const HRESULT hr = CreateCoreWebView2EnvironmentWithOptions(
        c.explicitFolder == Fixed::kNone ? nullptr : explicitFolder.c_str(), c.callerDataFolder, nullptr, &handler);
    const std::optional<std::wstring> call = EnvironmentVariable(L"LUMORA_LOADER_CALL");
    EXPECT_EQ(handler.calls, 0);
    // What was loaded and passed over is freed again.
    for (std::size_t i = 0; i < c.installs.size(); ++i) {
        if (c.installs[i].library == Library::kWithoutEntryPoint) {
            EXPECT_EQ(GetModuleHandleW((installFolders[i] + kRuntimeClientLibrary).c_str()), nullptr)
                << "install " << i;
        }
    }
    for (const auto& [kind, folder] :
        {std::pair{c.explicitFolder, explicitFolder}, {c.variableFolder, variableFolder}}) {
        if (kind == Fixed::kAbsoluteWithoutEntryPoint) {
            EXPECT_EQ(GetModuleHandleW((folder + kRuntimeClientLibrary).c_str()), nullptr);
        }
    }

    if (c.winner == kNothing || c.winner == kLoadFailure) {
        if (c.winner == kNothing) {
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        } else {
            EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
            EXPECT_NE(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << "the named folder's library was not tried";
        }
        EXPECT_FALSE(call) << std::string(call->begin(), call->end());
        return;
    }
    std::wstring library;
    int type = 1;
    if (c.winner == kExplicitFolder) {
        library = (c.explicitFolder == Fixed::kRelative ? ProgramFolder() + L"\\" + explicitFolder : explicitFolder)
            + kRuntimeClientLibrary;
    } else if (c.winner == kVariableFolder) {
        library = variableFolder + kRuntimeClientLibrary;
    } else if (c.winner <= PolicyFolder(0)) {
        library = policyFolders[static_cast<std::size_t>(PolicyFolder(0) - c.winner)] + kRuntimeClientLibrary;
    } else {
        library = installFolders[static_cast<std::size_t>(c.winner)] + kRuntimeClientLibrary;
        type = 0;
    }
    const std::wstring expected = library + L"|1|" + std::to_wstring(type) + L"|"
        + (c.dataFolder != nullptr ? c.dataFolder : L"(null)") + L"|no options";
    EXPECT_EQ(hr, kRecorded);
    ASSERT_TRUE(call);
    EXPECT_EQ(CompareStringOrdinal(call->c_str(), -1, expected.c_str(), -1, TRUE), CSTR_EQUAL)
        << "called: " << std::string(call->begin(), call->end())
        << "\nexpected: " << std::string(expected.begin(), expected.end());
}

INSTANTIATE_TEST_SUITE_P(Setups, RuntimeLoaderTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<LoaderCase>& info) { return std::string(info.param.name); });

TEST(RuntimeLoader, RefusesANullHandler)
{
    EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

} // namespace
