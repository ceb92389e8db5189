// The runtime loader under Wine: real registrations in both hives, real folders with
// The runtime loader under Wine: real registrations in both hives, real folders with
// and without a client library (or with one that does not load, or lacks the entry
// point), the loader's variables, and which library it calls with which runtime type
// and user-data folder. On Windows only the cases that need no registration of their
// own run.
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

constexpr const wchar_t* kChannels[] = {kStableChannel, kBetaChannel, kDevChannel, kCanaryChannel};
enum Channel { kStable, kBeta, kDev, kCanary };

constexpr const wchar_t* kVariables[] = {L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
    L"WEBVIEW2_USER_DATA_FOLDER", L"LUMORA_LOADER_CALL"};

constexpr HRESULT kRecorded = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x622);
constexpr wchar_t kCallerDataFolder[] = L"C:\\users\\Public\\caller-data";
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

// Where a fixed-version folder comes from in a case.
enum class Fixed {
    kNone,
    kAbsolute,
    kAbsoluteWithoutLibrary,
    kAbsoluteEmptyLibrary,
    kAbsoluteWithoutEntryPoint,
    kRelative
};

struct Install {
    HKEY hive;
    Channel channel;
    const wchar_t* version;
    Library library = Library::kWorking;
    bool relativePath = false; // registered without its drive
};

// What the loader must have called: the install of that index, a fixed folder, nothing
// (no runtime found), or nothing with the failure of loading the named folder's library.
enum Winner : int { kNothing = -1, kExplicitFolder = -2, kVariableFolder = -3, kLoadFailure = -4 };

struct LoaderCase {
    const char* name;
    std::vector<Install> installs{};
    Fixed explicitFolder = Fixed::kNone;
    Fixed variableFolder = Fixed::kNone;
    const wchar_t* channelPreference = nullptr;
    const wchar_t* dataFolderVariable = nullptr;
    int winner = kNothing;
};

void PrintTo(const LoaderCase& c, std::ostream* out)
{
    *out << c.name;
}

const LoaderCase kCases[] = {
    {.name = "NothingInstalled"},
    {.name = "PerMachineStable", .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}}, .winner = 0},
    {.name = "PerUserBeforePerMachine",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}, {HKEY_CURRENT_USER, kStable, L"121.0.2277.83"}},
        .winner = 1},
    {.name = "PerUserTooOldFallsToPerMachine",
        .installs = {{HKEY_CURRENT_USER, kStable, L"86.0.621.0"}, {HKEY_LOCAL_MACHINE, kStable, L"86.0.622.0"}},
        .winner = 1},
    {.name = "OnlyTooOld", .installs = {{HKEY_LOCAL_MACHINE, kStable, L"86.0.621.99"}}},
    {.name = "UnreadableVersion", .installs = {{HKEY_LOCAL_MACHINE, kStable, L"current"}}},
    {.name = "FolderWithoutLibraryFallsToNextChannel",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91", Library::kMissing},
            {HKEY_LOCAL_MACHINE, kBeta, L"121.0.2277.4"}},
        .winner = 1},
    {.name = "EmptyLibraryPassedOverForThePerMachineRuntime",
        .installs = {{HKEY_CURRENT_USER, kStable, L"121.0.2277.83", Library::kEmpty},
            {HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .winner = 1},
    {.name = "LibraryWithoutEntryPointPassedOverForThePerMachineRuntime",
        .installs = {{HKEY_CURRENT_USER, kStable, L"121.0.2277.83", Library::kWithoutEntryPoint},
            {HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .winner = 1},
    {.name = "BothBrokenPassedOverForAPerMachineRuntimeOfALaterChannel",
        .installs = {{HKEY_CURRENT_USER, kStable, L"121.0.2277.83", Library::kEmpty},
            {HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91", Library::kWithoutEntryPoint},
            {HKEY_LOCAL_MACHINE, kBeta, L"121.0.2277.4"}},
        .winner = 2},
    {.name = "OnlyBrokenLibrariesIsNoRuntime",
        .installs = {{HKEY_CURRENT_USER, kStable, L"121.0.2277.83", Library::kEmpty},
            {HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91", Library::kWithoutEntryPoint}}},
    {.name = "RelativeRegisteredFolderIsNoRuntime",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91", Library::kWorking, true}}},
    {.name = "StableBeforeCanary",
        .installs = {{HKEY_LOCAL_MACHINE, kCanary, L"123.0.2380.0"}, {HKEY_CURRENT_USER, kDev, L"122.0.2353.0"},
            {HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .winner = 2},
    {.name = "PreferenceOneReversesTheChannels",
        .installs = {{HKEY_LOCAL_MACHINE, kCanary, L"123.0.2380.0"}, {HKEY_CURRENT_USER, kDev, L"122.0.2353.0"},
            {HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .channelPreference = L"1",
        .winner = 0},
    {.name = "OtherPreferenceKeepsTheOrder",
        .installs = {{HKEY_CURRENT_USER, kDev, L"122.0.2353.0"}, {HKEY_LOCAL_MACHINE, kBeta, L"121.0.2277.4"}},
        .channelPreference = L"0",
        .winner = 1},
    {.name = "VariableFolderInsteadOfInstalled",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .variableFolder = Fixed::kAbsolute,
        .winner = kVariableFolder},
    {.name = "RelativeVariableFolderIsNoRuntime",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .variableFolder = Fixed::kRelative},
    {.name = "VariableFolderWithoutLibraryIsNoRuntime",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .variableFolder = Fixed::kAbsoluteWithoutLibrary},
    {.name = "ExplicitFolderBeforeVariableAndInstalled",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .explicitFolder = Fixed::kAbsolute,
        .variableFolder = Fixed::kAbsolute,
        .winner = kExplicitFolder},
    {.name = "ExplicitRelativeFolderIsTheProgramsFolder",
        .explicitFolder = Fixed::kRelative,
        .winner = kExplicitFolder},
    {.name = "ExplicitFolderWithoutLibraryIsNoRuntime",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .explicitFolder = Fixed::kAbsoluteWithoutLibrary},
    {.name = "ExplicitFolderWithEmptyLibraryFailsWithoutFallingBack",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .explicitFolder = Fixed::kAbsoluteEmptyLibrary,
        .winner = kLoadFailure},
    {.name = "VariableFolderWithoutEntryPointFailsWithoutFallingBack",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .variableFolder = Fixed::kAbsoluteWithoutEntryPoint,
        .winner = kLoadFailure},
    {.name = "DataFolderVariableBeforeTheCallers",
        .installs = {{HKEY_LOCAL_MACHINE, kStable, L"120.0.2210.91"}},
        .dataFolderVariable = L"C:\\users\\Public\\variable-data",
        .winner = 0},
};

// A fixed folder, given or from the variable, decides alone; every other case depends
// on the registrations of the installed runtimes.
bool DependsOnRegistrations(const LoaderCase& c)
{
    return c.explicitFolder == Fixed::kNone && c.variableFolder == Fixed::kNone;
}

class RuntimeLoaderTest : public ::testing::TestWithParam<LoaderCase> {
protected:
    void SetUp() override
    {
        // On Windows the registry stays as it is: the machine's own registrations take
        // the place of a case's installs where a fixed folder decides.
        m_ownsRegistrations = RunningUnderWine();
        if (!m_ownsRegistrations && DependsOnRegistrations(GetParam())) {
            GTEST_SKIP() << kChangesRuntimeRegistration;
        }
        for (const wchar_t* name : kVariables) {
            m_savedVariables.emplace_back(name, EnvironmentVariable(name));
            SetEnvironmentVariableW(name, nullptr);
        }
        if (m_ownsRegistrations) {
            for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
                for (int channel = kStable; channel <= kCanary; ++channel) {
                    const auto saved = ReadRuntimeRegistration(hive, kChannels[channel]);
                    m_savedRegistrations.push_back({hive, static_cast<Channel>(channel), saved});
                    ASSERT_TRUE(WriteRuntimeRegistration(hive, kChannels[channel], std::nullopt));
                }
            }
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
        for (const Saved& saved : m_savedRegistrations) {
            WriteRuntimeRegistration(saved.hive, kChannels[saved.channel], saved.folder);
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

    // The folder argument or variable of a case, and the library it leads to.
    std::wstring FixedFolder(Fixed kind, const wchar_t* name)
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
        case Fixed::kNone:
            break;
        }
        return {};
    }

    std::wstring m_root;
    std::wstring m_recorder;
    std::wstring m_entryless;
    bool m_ownsRegistrations = false; // the run's throwaway prefix: the case writes its own

private:
    struct Saved {
        HKEY hive;
        Channel channel;
        std::optional<std::wstring> folder;
    };
    std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> m_savedVariables;
    std::vector<Saved> m_savedRegistrations;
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
        if (m_ownsRegistrations) {
            ASSERT_TRUE(WriteRuntimeRegistration(
                install.hive, kChannels[install.channel], install.relativePath ? folder.substr(2) : folder));
        }
    }
    const std::wstring explicitFolder = FixedFolder(c.explicitFolder, L"explicit");
    const std::wstring variableFolder = FixedFolder(c.variableFolder, L"variable");
    if (!variableFolder.empty()) {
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
        explicitFolder.empty() ? nullptr : explicitFolder.c_str(), kCallerDataFolder, nullptr, &handler);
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
    int type = 0;
    if (c.winner == kExplicitFolder) {
        library = (c.explicitFolder == Fixed::kRelative ? ProgramFolder() + L"\\" + explicitFolder : explicitFolder)
            + kRuntimeClientLibrary;
        type = 1;
    } else if (c.winner == kVariableFolder) {
        library = variableFolder + kRuntimeClientLibrary;
        type = 1;
    } else {
        library = installFolders[static_cast<std::size_t>(c.winner)] + kRuntimeClientLibrary;
    }
    const std::wstring dataFolder = c.dataFolderVariable != nullptr ? c.dataFolderVariable : kCallerDataFolder;
    const std::wstring expected = library + L"|1|" + std::to_wstring(type) + L"|" + dataFolder + L"|no options";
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
