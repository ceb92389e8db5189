// The runtime loader under Wine: real registrations in both hives and every channel,
// real folders with and without a client library (or with one that does not load, or
// lacks the entry point), the loader's variables and an administrator's policies (of
// every type, empty or not, at each of their places), and which library it calls with
// which runtime type and user-data folder. On Windows only the cases that need no
// registration or policy of their own run.
#include <WebView2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime_registration.h"
#include "test_host.h"
#include "text/win32_strings.h"
#include "wil/resource.h"

namespace {

constexpr const wchar_t* kChannels[] = {kStableChannel, kBetaChannel, kDevChannel, kCanaryChannel, kInternalChannel};
enum Channel { kStable, kBeta, kDev, kCanary, kInternal };

// The variables of this folder's root and of the public folder, which expandable
// policy values and unexpanded variables name.
constexpr wchar_t kRootVariable[] = L"LUMORA_LOADER_TEST_ROOT";
constexpr wchar_t kPublicVariable[] = L"LUMORA_LOADER_TEST_PUBLIC";

constexpr const wchar_t* kVariables[] = {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
    L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"WEBVIEW2_RELEASE_CHANNELS", L"WEBVIEW2_USER_DATA_FOLDER", L"LUMORA_LOADER_CALL",
    kRootVariable, kPublicVariable};

constexpr HRESULT kRecorded = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x2ec);
constexpr wchar_t kCallerDataFolder[] = L"C:\\users\\Public\\caller-data";
constexpr wchar_t kVariableDataFolder[] = L"C:\\users\\Public\\variable-data";
constexpr wchar_t kMachinePolicyDataFolder[] = L"C:\\users\\Public\\machine-policy-data";
constexpr wchar_t kUserPolicyDataFolder[] = L"C:\\users\\Public\\user-policy-data";
constexpr wchar_t kPublicFolder[] = L"C:\\users\\Public";
constexpr wchar_t kExpandableDataFolder[] = L"%LUMORA_LOADER_TEST_PUBLIC%\\expanded-data";
constexpr wchar_t kExpandedDataFolder[] = L"C:\\users\\Public\\expanded-data";
// Where the relative folders of the cases are made, inside the program's folder.
constexpr wchar_t kRelativeFixedFolders[] = L"loader-test-fixed";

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
    kRelative, // inside the program's folder, named relative to it
    kExpandable, // a REG_EXPAND_SZ policy through a variable of this process
    kUnexpanded, // a variable's value through a variable of this process, taken as it stands
    kEmptyValue, // named as the empty string, which names no folder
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

// One policy value: a folder of that kind (BrowserExecutableFolder), a string (REG_SZ or
// the given type), a number, or data of a type and length as it stands.
struct Policy {
    HKEY hive;
    const wchar_t* policy;
    ValueName valueName = ValueName::kOwn;
    Fixed folder = Fixed::kNone;
    const wchar_t* text = nullptr;
    std::optional<DWORD> number = std::nullopt;
    DWORD type = REG_SZ;
    std::optional<std::string> data = std::nullopt;
};

// The bytes of a text in UTF-16, without a terminating null.
std::string Utf16Bytes(std::wstring_view text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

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
    const wchar_t* channelSearchKind = nullptr;
    const wchar_t* releaseChannels = nullptr;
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
// A runtime of each public channel, each hive's in turn.
const std::vector<Install> kFourChannels = {{kMachine, kStable, L"120.0.2210.91"}, {kUser, kBeta, L"121.0.2277.4"},
    {kMachine, kDev, L"122.0.2353.0"}, {kUser, kCanary, L"123.0.2380.0"}};
// Values far longer than any buffer of a first read: a kind of 1 and a filter of canary.
const std::wstring kLongKind = L"1" + std::wstring(100'000, L'x');
const std::wstring kLongFilter = std::wstring(100'000, L',') + L"3";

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
    {.name = "RelativeVariableFolderIsTheProgramsFolder",
        .installs = kOneStable,
        .variableFolder = Fixed::kRelative,
        .winner = kVariableFolder},
    {.name = "VariableFolderWithoutLibraryIsNoRuntime",
        .installs = kOneStable,
        .variableFolder = Fixed::kAbsoluteWithoutLibrary},
    {.name = "VariableFolderBeforeExplicitFolder",
        .installs = kOneStable,
        .explicitFolder = Fixed::kAbsolute,
        .variableFolder = Fixed::kAbsolute,
        .winner = kVariableFolder},
    {.name = "EmptyVariableFolderHidesTheExplicitFolder",
        .installs = kOneStable,
        .explicitFolder = Fixed::kAbsolute,
        .variableFolder = Fixed::kEmptyValue,
        .winner = 0},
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
            {kMachine, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, kMachinePolicyDataFolder}},
        .winner = 0,
        .dataFolder = kMachinePolicyDataFolder},
    {.name = "MachineEveryProgramDataFolderBeforeUsersEveryProgram",
        .installs = kOneStable,
        .policies = {{kUser, kDataFolderPolicy, ValueName::kEveryProgram, Fixed::kNone, kUserPolicyDataFolder},
            {kMachine, kDataFolderPolicy, ValueName::kEveryProgram, Fixed::kNone, kMachinePolicyDataFolder}},
        .winner = 0,
        .dataFolder = kMachinePolicyDataFolder},
    // The program's own name before "*", whatever the hive.
    {.name = "UsersProgramDataFolderBeforeMachinesEveryProgram",
        .installs = kOneStable,
        .policies = {{kUser, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, kUserPolicyDataFolder},
            {kMachine, kDataFolderPolicy, ValueName::kEveryProgram, Fixed::kNone, kMachinePolicyDataFolder}},
        .winner = 0,
        .dataFolder = kUserPolicyDataFolder},
    {.name = "EmptyDataFolderVariableIsAnEmptyFolder",
        .installs = kOneStable,
        .policies = {{kMachine, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, kMachinePolicyDataFolder}},
        .dataFolderVariable = L"",
        .winner = 0,
        .dataFolder = L""},
    {.name = "EmptyMachineDataFolderPolicyIsNone",
        .installs = kOneStable,
        .policies = {{kMachine, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, L""},
            {kUser, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, kUserPolicyDataFolder}},
        .winner = 0,
        .dataFolder = nullptr},
    {.name = "NumberDataFolderPolicyIsNone",
        .installs = kOneStable,
        .policies = {{.hive = kMachine, .policy = kDataFolderPolicy, .number = 1},
            {kUser, kDataFolderPolicy, ValueName::kOwn, Fixed::kNone, kUserPolicyDataFolder}},
        .winner = 0,
        .dataFolder = nullptr},
    {.name = "ExpandableDataFolderPolicyIsExpanded",
        .installs = kOneStable,
        .policies = {{.hive = kUser,
            .policy = kDataFolderPolicy,
            .valueName = ValueName::kEveryProgram,
            .text = kExpandableDataFolder,
            .type = REG_EXPAND_SZ}},
        .winner = 0,
        .dataFolder = kExpandedDataFolder},
    {.name = "DataFolderVariableIsNotExpanded",
        .installs = kOneStable,
        .dataFolderVariable = kExpandableDataFolder,
        .winner = 0,
        .dataFolder = kExpandableDataFolder},

    // Version folders, read as up to four numbers from the name's start.
    {.name = "VersionOfThreeNumbers", .installs = {{kMachine, kStable, L"130.0.2849"}}, .winner = 0},
    {.name = "VersionOfFiveNumbers", .installs = {{kMachine, kStable, L"130.0.2849.80.1"}}, .winner = 0},
    {.name = "VersionWithALetterAtItsEnd", .installs = {{kMachine, kStable, L"131.0.0.0x"}}, .winner = 0},
    {.name = "VersionWithABlankAtItsStart", .installs = {{kUser, kStable, L" 130.0.2849.80"}}, .winner = 0},
    {.name = "OldestVersionOfThreeNumbers", .installs = {{kMachine, kStable, L"86.0.616"}}, .winner = 0},
    {.name = "OldestVersionWithLettersAtItsEnd", .installs = {{kMachine, kStable, L"86.0.616.0abc"}}, .winner = 0},
    {.name = "MinusOneWrapsToTheLargestNumber", .installs = {{kMachine, kStable, L"-1.0.0.0"}}, .winner = 0},
    {.name = "OneNumberIsTooOld", .installs = {{kMachine, kStable, L"86"}}},
    {.name = "ALetterEndsTheReading", .installs = {{kMachine, kStable, L"86x.0.616.0"}}},
    {.name = "TwoDotsEndTheReading",
        .installs = {{kMachine, kStable, L"86..616.0"}, {kUser, kStable, L"86.0.616.0"}},
        .winner = 1},

    // The channel preference as a leading integer; an empty value hides the later places.
    {.name = "PreferenceZeroOneReverses", .installs = kCanaryAndStable, .channelPreference = L"01", .winner = 0},
    {.name = "PreferenceBlankOneReverses", .installs = kCanaryAndStable, .channelPreference = L" 1", .winner = 0},
    {.name = "PreferenceOneAndALetterReverses", .installs = kCanaryAndStable, .channelPreference = L"1x", .winner = 0},
    {.name = "EmptyPreferenceVariableHidesThePolicy",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine, .policy = kChannelPreferencePolicy, .number = 1}},
        .channelPreference = L"",
        .winner = 1},
    {.name = "EmptyMachinePreferencePolicyHidesTheUsers",
        .installs = kCanaryAndStable,
        .policies = {{kMachine, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, L""},
            {kUser, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, L"1"}},
        .winner = 1},
    {.name = "MachineEveryProgramPreferenceBeforeUsersProgram",
        .installs = kCanaryAndStable,
        .policies = {{kUser, kChannelPreferencePolicy, ValueName::kOwn, Fixed::kNone, L"0"},
            {kMachine, kChannelPreferencePolicy, ValueName::kEveryProgram, Fixed::kNone, L"1"}},
        .winner = 0},
    {.name = "ExpandablePreferencePolicyReverses",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kUser, .policy = kChannelPreferencePolicy, .text = L" 1", .type = REG_EXPAND_SZ}},
        .winner = 0},
    {.name = "UnreadablePreferencePolicyHidesTheRest",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine, .policy = kChannelPreferencePolicy, .type = REG_BINARY, .data = "\x01"},
            {kUser, kChannelPreferencePolicy, ValueName::kEveryProgram, Fixed::kNone, L"1"}},
        .winner = 1},

    // The channel search kind: 1 searches the least stable channel first, and a kind at
    // any place hides the preference.
    {.name = "KindOneSearchesTheLeastStableFirst",
        .installs = kCanaryAndStable,
        .channelSearchKind = L"1",
        .winner = 0},
    {.name = "KindAsALeadingInteger", .installs = kCanaryAndStable, .channelSearchKind = L" 01x", .winner = 0},
    {.name = "KindZeroKeepsTheOrder", .installs = kCanaryAndStable, .channelSearchKind = L"0", .winner = 1},
    {.name = "KindTwoKeepsTheOrder", .installs = kCanaryAndStable, .channelSearchKind = L"2", .winner = 1},
    {.name = "KindOneReversesInternalToo",
        .installs = {{kMachine, kCanary, L"123.0.2380.0"}, {kUser, kInternal, L"124.0.2400.0"}},
        .channelSearchKind = L"1",
        .winner = 1},
    {.name = "KindHidesThePreference",
        .installs = kCanaryAndStable,
        .channelPreference = L"1",
        .channelSearchKind = L"0",
        .winner = 1},
    {.name = "EmptyKindHidesThePreference",
        .installs = kCanaryAndStable,
        .channelPreference = L"1",
        .channelSearchKind = L"",
        .winner = 1},
    {.name = "EmptyKindVariableHidesItsPolicy",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine, .policy = kChannelSearchKindPolicy, .number = 1}},
        .channelSearchKind = L"",
        .winner = 1},
    {.name = "KindVariableBeforeItsPolicy",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine, .policy = kChannelSearchKindPolicy, .number = 1}},
        .channelSearchKind = L"0",
        .winner = 1},
    {.name = "KindPolicyAsANumber",
        .installs = kCanaryAndStable,
        .policies
        = {{.hive = kMachine, .policy = kChannelSearchKindPolicy, .valueName = ValueName::kEveryProgram, .number = 1}},
        .winner = 0},
    {.name = "KindPolicyAsANumberTwoKeepsTheOrder",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kUser, .policy = kChannelSearchKindPolicy, .number = 2}},
        .winner = 1},
    {.name = "KindPolicyAsAString",
        .installs = kCanaryAndStable,
        .policies = {{kUser, kChannelSearchKindPolicy, ValueName::kOwnInCapitals, Fixed::kNone, L"1"}},
        .winner = 0},
    {.name = "KindPolicyAsAnExpandableString",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kUser,
            .policy = kChannelSearchKindPolicy,
            .valueName = ValueName::kEveryProgram,
            .text = L"1",
            .type = REG_EXPAND_SZ}},
        .winner = 0},
    {.name = "KindPolicyHidesThePreferenceVariable",
        .installs = kCanaryAndStable,
        .policies = {{kUser, kChannelSearchKindPolicy, ValueName::kEveryProgram, Fixed::kNone, L"0"}},
        .channelPreference = L"1",
        .winner = 1},
    {.name = "EmptyMachineKindPolicyHidesTheUsers",
        .installs = kCanaryAndStable,
        .policies = {{kMachine, kChannelSearchKindPolicy, ValueName::kOwn, Fixed::kNone, L""},
            {.hive = kUser, .policy = kChannelSearchKindPolicy, .number = 1}},
        .winner = 1},
    {.name = "MachineEveryProgramKindBeforeUsersProgram",
        .installs = kCanaryAndStable,
        .policies = {{kUser, kChannelSearchKindPolicy, ValueName::kOwn, Fixed::kNone, L"0"},
            {kMachine, kChannelSearchKindPolicy, ValueName::kEveryProgram, Fixed::kNone, L"1"}},
        .winner = 0},
    {.name = "UnreadableKindPolicyHidesThePreference",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine, .policy = kChannelSearchKindPolicy, .type = REG_BINARY, .data = "\x01"}},
        .channelPreference = L"1",
        .winner = 1},
    {.name = "KindPolicyStringWithoutItsNull",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine, .policy = kChannelSearchKindPolicy, .type = REG_SZ, .data = Utf16Bytes(L"1")}},
        .winner = 0},
    {.name = "KindPolicyStringOfOddLength",
        .installs = kCanaryAndStable,
        .policies
        = {{.hive = kMachine, .policy = kChannelSearchKindPolicy, .type = REG_SZ, .data = Utf16Bytes(L"1") + "A"}},
        .winner = 0},
    {.name = "KindPolicyStringOfOneByte",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine, .policy = kChannelSearchKindPolicy, .type = REG_SZ, .data = "1"}},
        .channelPreference = L"1",
        .winner = 1},
    {.name = "KindPolicyNumberOfTwoBytes",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine,
            .policy = kChannelSearchKindPolicy,
            .type = REG_DWORD,
            .data = std::string("\x01\x00", 2)}},
        .winner = 1},
    {.name = "KindPolicyOfSeveralStrings",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine,
            .policy = kChannelSearchKindPolicy,
            .type = REG_MULTI_SZ,
            .data = Utf16Bytes(std::wstring(L"1\0\0", 3))}},
        .winner = 1},
    {.name = "KindPolicyOfAQuadNumber",
        .installs = kCanaryAndStable,
        .policies = {{.hive = kMachine,
            .policy = kChannelSearchKindPolicy,
            .type = REG_QWORD,
            .data = std::string("\x01\0\0\0\0\0\0\0", 8)}},
        .winner = 1},
    {.name = "LongKindPolicy",
        .installs = kCanaryAndStable,
        .policies = {{kMachine, kChannelSearchKindPolicy, ValueName::kOwn, Fixed::kNone, kLongKind.c_str()}},
        .winner = 0},

    // The release-channel filter.
    {.name = "FilterOfOneChannel", .installs = kFourChannels, .releaseChannels = L"2", .winner = 2},
    {.name = "FilterInTheDefaultOrder", .installs = kFourChannels, .releaseChannels = L"3,1", .winner = 1},
    {.name = "FilterInTheOrderOfTheKind",
        .installs = kFourChannels,
        .channelSearchKind = L"1",
        .releaseChannels = L"0,2,1",
        .winner = 2},
    {.name = "FilterInTheOrderOfThePreference",
        .installs = kFourChannels,
        .channelPreference = L"1",
        .releaseChannels = L"1,0",
        .winner = 1},
    {.name = "FilterEntryWithABlankBefore", .installs = kFourChannels, .releaseChannels = L" 3", .winner = 3},
    {.name = "FilterEntryWithABlankAfter", .installs = kFourChannels, .releaseChannels = L"3 ", .winner = 3},
    {.name = "FilterEntryThatIsNoNumberIsStable",
        .installs = kFourChannels,
        .channelSearchKind = L"1",
        .releaseChannels = L"x",
        .winner = 0},
    {.name = "FilterEntryThatIsNoChannelIsStable",
        .installs = kFourChannels,
        .channelSearchKind = L"1",
        .releaseChannels = L"5,1",
        .winner = 1},
    {.name = "FilterOfOnlyACommaMatchesNothing", .installs = kFourChannels, .releaseChannels = L","},
    {.name = "FilterChannelNotInstalledMatchesNothing", .installs = kCanaryAndStable, .releaseChannels = L"1,2"},
    {.name = "EmptyFilterEntriesAreSkipped", .installs = kFourChannels, .releaseChannels = L",3,", .winner = 3},
    {.name = "FilterOfThePublicChannelsLetsInternalThrough",
        .installs = {{kUser, kInternal, L"124.0.2400.0"}},
        .releaseChannels = L"3,2,1,0",
        .winner = 0},
    {.name = "FilterOfThreeChannelsKeepsInternalOut",
        .installs = {{kUser, kInternal, L"124.0.2400.0"}},
        .releaseChannels = L"0,1,2"},
    {.name = "FilterOfInternal",
        .installs = {{kMachine, kStable, L"120.0.2210.91"}, {kUser, kInternal, L"124.0.2400.0"}},
        .releaseChannels = L"4",
        .winner = 1},
    {.name = "EmptyFilterVariableIsNoFilterAndHidesThePolicy",
        .installs = kFourChannels,
        .policies = {{kMachine, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, L"3"}},
        .releaseChannels = L"",
        .winner = 0},
    {.name = "FilterVariableBeforeItsPolicy",
        .installs = kFourChannels,
        .policies = {{kMachine, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, L"3"}},
        .releaseChannels = L"1",
        .winner = 1},
    {.name = "FilterPolicy",
        .installs = kFourChannels,
        .policies = {{kUser, kReleaseChannelsPolicy, ValueName::kEveryProgram, Fixed::kNone, L"2"}},
        .winner = 2},
    {.name = "EmptyFilterPolicyIsPassedOver",
        .installs = kFourChannels,
        .policies = {{kMachine, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, L""},
            {kUser, kReleaseChannelsPolicy, ValueName::kEveryProgram, Fixed::kNone, L"3"}},
        .winner = 3},
    {.name = "NumberFilterPolicyIsIgnored",
        .installs = kFourChannels,
        .policies = {{.hive = kMachine, .policy = kReleaseChannelsPolicy, .number = 3}},
        .winner = 0},
    {.name = "NumberFilterPolicyIsPassedOver",
        .installs = kFourChannels,
        .policies = {{.hive = kMachine, .policy = kReleaseChannelsPolicy, .number = 1},
            {kUser, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, L"3"}},
        .winner = 3},
    {.name = "UnreadableFilterPolicyIsPassedOver",
        .installs = kFourChannels,
        .policies = {{.hive = kMachine, .policy = kReleaseChannelsPolicy, .type = REG_BINARY, .data = "1"},
            {kUser, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, L"3"}},
        .winner = 3},
    {.name = "MachineEveryProgramFilterBeforeUsersProgram",
        .installs = kFourChannels,
        .policies = {{kUser, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, L"3"},
            {kMachine, kReleaseChannelsPolicy, ValueName::kEveryProgram, Fixed::kNone, L"2"}},
        .winner = 2},
    {.name = "FilterPolicyOfOnlyACommaMatchesNothing",
        .installs = kFourChannels,
        .policies = {{kUser, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, L","}}},
    {.name = "ExpandableFilterPolicy",
        .installs = kFourChannels,
        .policies = {{.hive = kUser, .policy = kReleaseChannelsPolicy, .text = L"1", .type = REG_EXPAND_SZ}},
        .winner = 1},
    {.name = "LongFilterPolicy",
        .installs = kFourChannels,
        .policies = {{kMachine, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, kLongFilter.c_str()}},
        .winner = 3},
    {.name = "VariableFolderBeforeTheFilter",
        .installs = kFourChannels,
        .variableFolder = Fixed::kAbsolute,
        .releaseChannels = L",",
        .winner = kVariableFolder},
    {.name = "PolicyFolderBeforeTheFilter",
        .installs = kFourChannels,
        .policies = {{kUser, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute},
            {kMachine, kReleaseChannelsPolicy, ValueName::kOwn, Fixed::kNone, L","}},
        .winner = PolicyFolder(0)},

    // The browser folder: the first place that holds a value decides, even an empty one.
    {.name = "EmptyVariableFolderHidesThePolicyFolder",
        .installs = kOneStable,
        .policies = {{kMachine, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .variableFolder = Fixed::kEmptyValue,
        .winner = 0},
    {.name = "EmptyMachinePolicyFolderHidesTheUsers",
        .installs = kOneStable,
        .policies = {{kMachine, kFolderPolicy, ValueName::kOwn, Fixed::kEmptyValue},
            {kUser, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .winner = 0},
    {.name = "EmptyUserPolicyFolderHidesTheExplicitFolder",
        .installs = kOneStable,
        .policies = {{kUser, kFolderPolicy, ValueName::kEveryProgram, Fixed::kEmptyValue}},
        .explicitFolder = Fixed::kAbsolute,
        .winner = 0},
    {.name = "MachineEveryProgramFolderBeforeUsersProgram",
        .policies = {{kUser, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute},
            {kMachine, kFolderPolicy, ValueName::kEveryProgram, Fixed::kAbsolute}},
        .winner = PolicyFolder(1)},
    {.name = "NumberPolicyFolderHidesTheRest",
        .installs = kOneStable,
        .policies = {{.hive = kMachine, .policy = kFolderPolicy, .number = 1},
            {kUser, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .winner = 0},
    {.name = "UnreadablePolicyFolderHidesTheRest",
        .installs = kOneStable,
        .policies = {{.hive = kMachine, .policy = kFolderPolicy, .type = REG_BINARY, .data = "C:\\"},
            {kUser, kFolderPolicy, ValueName::kOwn, Fixed::kAbsolute}},
        .winner = 0},
    {.name = "RelativeMachinePolicyFolderIsTheProgramsFolder",
        .installs = kOneStable,
        .policies = {{kMachine, kFolderPolicy, ValueName::kOwn, Fixed::kRelative}},
        .winner = PolicyFolder(0)},
    {.name = "RelativeUserPolicyFolderIsTheProgramsFolder",
        .policies = {{kUser, kFolderPolicy, ValueName::kEveryProgram, Fixed::kRelative}},
        .winner = PolicyFolder(0)},
    {.name = "ExpandablePolicyFolderIsExpanded",
        .installs = kOneStable,
        .policies = {{kMachine, kFolderPolicy, ValueName::kEveryProgram, Fixed::kExpandable}},
        .winner = PolicyFolder(0)},
    {.name = "VariableFolderIsNotExpanded", .installs = kOneStable, .variableFolder = Fixed::kUnexpanded},
};

// A fixed folder, given or from the variable, decides alone; every other case depends
// on the registrations of the installed runtimes or on policies. An empty variable
// hides the given folder.
bool DependsOnRegistrations(const LoaderCase& c)
{
    const auto namesAFolder = [](Fixed folder) { return folder != Fixed::kNone && folder != Fixed::kEmptyValue; };
    return !c.policies.empty() || c.variableFolder == Fixed::kEmptyValue
        || (!namesAFolder(c.explicitFolder) && !namesAFolder(c.variableFolder));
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
            m_savedVariables.emplace_back(name, DefinedEnvironmentVariable(name));
            SetEnvironmentVariableW(name, nullptr);
        }
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        // A folder per case: a loaded library stays loaded, so no two cases share a path.
        m_leaf = L"lumora-loader-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
        m_root = std::wstring(temp) + m_leaf;
        CreateDirectoryW(m_root.c_str(), nullptr);
        SetEnvironmentVariableW(kRootVariable, m_root.c_str());
        SetEnvironmentVariableW(kPublicVariable, kPublicFolder);
        m_recorder = ProgramFolder() + L"\\recording_runtime\\EmbeddedBrowserWebView.dll";
        m_entryless = ProgramFolder() + L"\\entryless_runtime\\EmbeddedBrowserWebView.dll";
        // The relative folders of earlier cases, whose processes have ended: a library
        // stays loaded until then, so each case leaves its own behind.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(ProgramFolder() + L"\\" + kRelativeFixedFolders), ignored);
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

    // A fixed folder of a case: as the argument, variable or policy names it, and the
    // folder whose library that leads to.
    struct NamedFolder {
        std::wstring named;
        std::wstring folder;
    };

    NamedFolder FixedFolder(Fixed kind, const std::wstring& name)
    {
        switch (kind) {
        case Fixed::kAbsolute:
        case Fixed::kAbsoluteWithoutLibrary:
        case Fixed::kAbsoluteEmptyLibrary:
        case Fixed::kAbsoluteWithoutEntryPoint: {
            const Library library = kind == Fixed::kAbsolute ? Library::kWorking
                : kind == Fixed::kAbsoluteWithoutLibrary     ? Library::kMissing
                : kind == Fixed::kAbsoluteEmptyLibrary       ? Library::kEmpty
                                                             : Library::kWithoutEntryPoint;
            const std::wstring folder = MakeRuntimeFolder(NewFolder(name), library);
            return {folder, folder};
        }
        case Fixed::kRelative: {
            const std::wstring relative = std::wstring(kRelativeFixedFolders) + L"\\" + m_leaf + L"-" + name;
            CreateDirectoryW((ProgramFolder() + L"\\" + kRelativeFixedFolders).c_str(), nullptr);
            const std::wstring folder = ProgramFolder() + L"\\" + relative;
            CreateDirectoryW(folder.c_str(), nullptr);
            return {relative, MakeRuntimeFolder(folder, Library::kWorking)};
        }
        case Fixed::kExpandable:
        case Fixed::kUnexpanded:
            return {std::wstring(L"%") + kRootVariable + L"%\\" + name,
                MakeRuntimeFolder(NewFolder(name), Library::kWorking)};
        case Fixed::kEmptyValue:
        case Fixed::kNone:
            break;
        }
        return {};
    }

    std::wstring m_leaf;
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
        const NamedFolder folder = FixedFolder(policy.folder, L"policy" + std::to_wstring(i));
        policyFolders.push_back(folder.folder);
        const std::wstring valueName = PolicyValueName(policy.valueName);
        bool written = false;
        if (policy.data) {
            written = WriteRuntimePolicyData(policy.hive, policy.policy, valueName, policy.type, *policy.data);
        } else if (policy.number) {
            written = WriteRuntimePolicy(policy.hive, policy.policy, valueName, *policy.number);
        } else {
            written = WriteRuntimePolicy(policy.hive, policy.policy, valueName,
                policy.text != nullptr ? policy.text : folder.named,
                policy.folder == Fixed::kExpandable ? REG_EXPAND_SZ : policy.type);
        }
        ASSERT_TRUE(written) << "policy " << i;
    }
    const NamedFolder explicitFolder = FixedFolder(c.explicitFolder, L"explicit");
    const NamedFolder variableFolder = FixedFolder(c.variableFolder, L"variable");
    if (c.variableFolder != Fixed::kNone) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", variableFolder.named.c_str()));
    }
    for (const auto& [name, value] : {std::pair{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", c.channelPreference},
             {L"WEBVIEW2_CHANNEL_SEARCH_KIND", c.channelSearchKind},
             {L"WEBVIEW2_RELEASE_CHANNELS", c.releaseChannels}}) {
        if (value != nullptr) {
            ASSERT_TRUE(SetEnvironmentVariableW(name, value));
        }
    }
    if (c.dataFolderVariable != nullptr) {
        SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", c.dataFolderVariable);
    }

    UnusedHandler handler;
    const HRESULT hr = CreateCoreWebView2EnvironmentWithOptions(
        c.explicitFolder == Fixed::kNone ? nullptr : explicitFolder.named.c_str(), c.callerDataFolder, nullptr,
        &handler);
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
            EXPECT_EQ(GetModuleHandleW((folder.folder + kRuntimeClientLibrary).c_str()), nullptr);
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
        library = explicitFolder.folder + kRuntimeClientLibrary;
    } else if (c.winner == kVariableFolder) {
        library = variableFolder.folder + kRuntimeClientLibrary;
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
