// The per-user installer under Wine, in the test run's prefix: a silent install puts
// the program, its Start-menu shortcut and its uninstall entry in place, and the
// installed shell reaches the site; a silent uninstall through the entry's own command
// takes all three away and leaves the user's placement and browsing data alone. The
// interactive installer, driven through its windows, tells of a missing browser runtime
// by the shell loader's rules and offers to run Lumora at its end; the interactive
// uninstaller removes the browsing data when its box is ticked. Each test puts the
// placement key and the runtime's registrations back as it found them and leaves
// nothing installed. With a shell running, setup closes it, or asks the user to, and
// otherwise changes nothing and exits with a non-zero code.
#include <gmock/gmock.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "identity/user_agent.h"
#include "job_process.h"
#include "placement_registry.h"
#include "registry_snapshot.h"
#include "runtime_registration.h"
#include "scoped_variable.h"
#include "setup_windows.h"
#include "shell_fixture.h"
#include "shell_process.h"
#include "start_url.h"
#include "test_host.h"
#include "text/win32_files.h"
#include "text/win32_strings.h"
#include "unix_path.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using namespace std::string_literals;

constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Lumora";
constexpr wchar_t kWineDllOverrides[] = L"Software\\Wine\\DllOverrides";
// Only keeps a broken run from hanging; nothing is timed.
constexpr std::chrono::milliseconds kInstallerTimeout{120'000};
constexpr std::chrono::milliseconds kWindowTimeout{60'000};

// What the installer's message about a missing runtime must say: what is missing, and
// where to get it.
constexpr wchar_t kRuntimeMessageLead[] = L"Lumora needs the Microsoft Edge WebView2 Runtime";
constexpr wchar_t kRuntimeDownloadPage[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";
constexpr wchar_t kQuitQuestion[] = L"Are you sure you want to quit";
constexpr wchar_t kRunBox[] = L"Run Lumora";
constexpr wchar_t kRemoveDataBox[] = L"Also remove browsing data (sign-in, cookies, cache)";
// Where the browser runtime keeps the installed program's browsing data, and a file in it.
constexpr wchar_t kBrowsingDataName[] = L"lumora.exe.WebView2";
constexpr wchar_t kBrowsingDataFile[] = L"EBWebView\\Default\\Cookies";
constexpr char kBrowsingDataContent[] = "a cookie jar";

std::wstring InstallerPath()
{
    return WindowsPathFromUnix(LUMORA_INSTALLER_PATH);
}

std::wstring KnownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) {
        result = path;
    }
    CoTaskMemFree(path);
    return result;
}

std::wstring InstallFolder()
{
    return KnownFolder(FOLDERID_LocalAppData) + L"\\Programs\\Lumora";
}

std::wstring InstalledShellPath()
{
    return InstallFolder() + L"\\lumora.exe";
}

std::wstring BrowsingDataFolder()
{
    return InstallFolder() + L"\\" + kBrowsingDataName;
}

std::wstring ShortcutPath()
{
    return KnownFolder(FOLDERID_Programs) + L"\\Lumora.lnk";
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool SamePath(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE)
        == CSTR_EQUAL;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder)
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.push_back(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::optional<std::wstring> ReadString(HKEY root, const std::wstring& key, const wchar_t* name)
{
    DWORD size = 0;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(wcsnlen(text.c_str(), size / sizeof(wchar_t)));
    return text;
}

bool KeyExists(HKEY root, const std::wstring& key, REGSAM view = 0)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    return true;
}

// A string value of our entry in the current user's installed-programs list.
std::optional<std::wstring> EntryValue(const wchar_t* name)
{
    return ReadString(HKEY_CURRENT_USER, kUninstallKey, name);
}

// Names of the current user's uninstall entries whose display name is `displayName`.
std::vector<std::wstring> UninstallEntriesNamed(const std::wstring& displayName)
{
    std::vector<std::wstring> entries;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallRoot, 0, KEY_READ, &root) != ERROR_SUCCESS) {
        return entries;
    }
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD length = static_cast<DWORD>(std::size(name));
        if (RegEnumKeyExW(root, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        const std::wstring entry = std::wstring(kUninstallRoot) + L"\\" + name;
        if (ReadString(HKEY_CURRENT_USER, entry, L"DisplayName") == displayName) {
            entries.push_back(name);
        }
    }
    RegCloseKey(root);
    return entries;
}

// The program a shortcut starts, as the shell reads it.
std::optional<std::wstring> ShortcutTarget(const std::wstring& path)
{
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::optional<std::wstring> target;
    IShellLinkW* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) {
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_PPV_ARGS(&file)))) {
            wchar_t program[MAX_PATH] = L"";
            if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))
                && SUCCEEDED(link->GetPath(program, MAX_PATH, nullptr, SLGP_RAWPATH))) {
                target = program;
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(initialised)) {
        CoUninitialize();
    }
    return target;
}

// The application manifest a program carries (resource 1 of type RT_MANIFEST).
std::string ManifestOf(const std::wstring& path)
{
    const HMODULE module
        = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        return {};
    }
    std::string manifest;
    if (HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        if (HGLOBAL loaded = LoadResource(module, resource)) {
            manifest.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(module, resource));
        }
    }
    FreeLibrary(module);
    return manifest;
}

class InstallerTest : public ShellTest {
protected:
    // Wine hands every shortcut written in the prefix to its menu builder, which copies
    // it into the host user's desktop menus. The override (read by each new process)
    // turns it off while these tests run; the suite puts the value back as it was.
    static void SetUpTestSuite()
    {
        m_overridesFound = TakeSnapshot(HKEY_CURRENT_USER, kWineDllOverrides);
        const wchar_t disabled[] = L"";
        ASSERT_EQ(RegSetKeyValueW(
                      HKEY_CURRENT_USER, kWineDllOverrides, L"winemenubuilder.exe", REG_SZ, disabled, sizeof disabled),
            ERROR_SUCCESS);
    }

    static void TearDownTestSuite()
    {
        EXPECT_TRUE(RestoreSnapshot(HKEY_CURRENT_USER, kWineDllOverrides, m_overridesFound));
    }

    void SetUp() override
    {
        m_placementFound = TakeSnapshot(HKEY_CURRENT_USER, kPlacementKey);
        ASSERT_TRUE(Exists(InstallerPath())) << "no installer at " << ::testing::PrintToString(InstallerPath())
                                             << ": build it with cmake --build build/windows --target package";
        ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kUninstallKey)) << "Lumora is already installed in this prefix";
        ASSERT_FALSE(Exists(InstallFolder())) << "the install folder exists before the test";
        ShellTest::SetUp();
    }

    void TearDown() override
    {
        ShellTest::TearDown();
        // A test that failed half-way leaves nothing installed for the next one.
        if (const std::optional<std::wstring> command = EntryValue(L"QuietUninstallString")) {
            RunUntilJobIsEmpty(*command, kInstallerTimeout);
        }
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(InstallFolder()), ignored);
        DeleteFileW(ShortcutPath().c_str());
        RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
        EXPECT_TRUE(RestoreSnapshot(HKEY_CURRENT_USER, kPlacementKey, m_placementFound))
            << "cannot put HKCU\\Software\\Tarnholt back";
    }

    static ::testing::AssertionResult Install()
    {
        const std::optional<DWORD> code = RunUntilJobIsEmpty(L"\"" + InstallerPath() + L"\" /S", kInstallerTimeout);
        if (!code) {
            return ::testing::AssertionFailure() << "the installer did not run to its end";
        }
        if (*code != 0) {
            return ::testing::AssertionFailure() << "the installer exited with " << *code;
        }
        return ::testing::AssertionSuccess();
    }

    // Runs the entry's uninstall command as a silent uninstall, the way the system's
    // installed-programs list would.
    static ::testing::AssertionResult Uninstall()
    {
        const std::optional<std::wstring> command = EntryValue(L"UninstallString");
        if (!command) {
            return ::testing::AssertionFailure() << "the uninstall entry has no UninstallString";
        }
        const std::optional<DWORD> code = RunUntilJobIsEmpty(*command + L" /S", kInstallerTimeout);
        if (!code) {
            return ::testing::AssertionFailure() << "the uninstaller did not run to its end";
        }
        if (*code != 0) {
            return ::testing::AssertionFailure() << "the uninstaller exited with " << *code;
        }
        return ::testing::AssertionSuccess();
    }

    static void ExpectInstalled()
    {
        EXPECT_THAT(FilesIn(InstallFolder()),
            UnorderedElementsAre(L"lumora.exe", L"lumora-identity.exe", L"README.txt", L"uninstall.exe"));

        const std::optional<std::wstring> target = ShortcutTarget(ShortcutPath());
        ASSERT_TRUE(target) << "no shortcut at " << ::testing::PrintToString(ShortcutPath());
        EXPECT_TRUE(SamePath(*target, InstalledShellPath())) << ::testing::PrintToString(*target);

        EXPECT_EQ(EntryValue(L"DisplayName"), L"Lumora"s);
        EXPECT_EQ(EntryValue(L"DisplayVersion"), std::wstring(kClientVersion));
        EXPECT_EQ(EntryValue(L"Publisher"), L"Tarnholt"s);
        const std::optional<std::wstring> uninstall = EntryValue(L"UninstallString");
        ASSERT_TRUE(uninstall);
        EXPECT_TRUE(SamePath(*uninstall, L"\"" + InstallFolder() + L"\\uninstall.exe\""))
            << ::testing::PrintToString(*uninstall);
        // Per user only: nothing in the machine's list, in either registry view.
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY));
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_32KEY));
    }

    // Programs, shortcut and entry gone; the install folder too, unless it still holds
    // the browsing data, then nothing else.
    static void ExpectUninstalled(bool browsingDataKept)
    {
        if (browsingDataKept) {
            EXPECT_THAT(FilesIn(InstallFolder()), ElementsAre(kBrowsingDataName));
        } else {
            EXPECT_FALSE(Exists(InstallFolder())) << "left: " << ::testing::PrintToString(FilesIn(InstallFolder()));
        }
        EXPECT_FALSE(Exists(ShortcutPath()));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUninstallKey));
    }

    // Starts the installed shell against the loopback site and closes it once the
    // caption shows the site's title.
    void RunInstalledShellToTheSite()
    {
        ASSERT_TRUE(Start({}, InstalledShellPath()));
        ASSERT_TRUE(WaitForCaption(kSiteTitle));
        ASSERT_TRUE(CloseAndExpectExitCodeZero());
    }

    static inline RegistryKeySnapshot m_overridesFound;
    RegistryKeySnapshot m_placementFound;
};

TEST_F(InstallerTest, AsksForNoElevation)
{
    const std::string manifest = ManifestOf(InstallerPath());
    EXPECT_THAT(manifest, HasSubstr("level=\"asInvoker\""));
    EXPECT_THAT(manifest, Not(HasSubstr("requireAdministrator")));
    EXPECT_THAT(manifest, Not(HasSubstr("highestAvailable")));
}

TEST_F(InstallerTest, SilentInstallRunAndSilentUninstallKeepThePlacement)
{
    ASSERT_TRUE(Install());
    ExpectInstalled();
    EXPECT_THAT(ManifestOf(InstallFolder() + L"\\uninstall.exe"), HasSubstr("level=\"asInvoker\""));

    ASSERT_NO_FATAL_FAILURE(RunInstalledShellToTheSite());
    ASSERT_TRUE(StoredPlacement()) << "the installed shell saved no placement";
    const RegistryKeySnapshot placement = TakeSnapshot(HKEY_CURRENT_USER, kPlacementKey);
    // A runtime that keeps data beside the program has just made it.
    const bool browsingData = Exists(BrowsingDataFolder());

    ASSERT_TRUE(Uninstall());
    ExpectUninstalled(browsingData);
    EXPECT_EQ(TakeSnapshot(HKEY_CURRENT_USER, kPlacementKey), placement);
}

TEST_F(InstallerTest, InstallingOverAnInstallationLeavesOneEntryAndAWorkingProgram)
{
    ASSERT_TRUE(Install());
    ASSERT_TRUE(Install());
    EXPECT_THAT(UninstallEntriesNamed(L"Lumora"), ElementsAre(L"Lumora"));
    ExpectInstalled();
    ASSERT_NO_FATAL_FAILURE(RunInstalledShellToTheSite());
    const bool browsingData = Exists(BrowsingDataFolder());

    ASSERT_TRUE(Uninstall());
    ExpectUninstalled(browsingData);
    EXPECT_THAT(UninstallEntriesNamed(L"Lumora"), IsEmpty());
}

// Ends an interactive installer as a user does: Cancel, then Yes to the question.
::testing::AssertionResult QuitSetup(JobProcess& setup, HWND wizard)
{
    if (!PressButton(wizard, IDCANCEL)) {
        return ::testing::AssertionFailure() << "the wizard's Cancel button cannot be pressed";
    }
    const HWND question = WaitForWindow(
        setup, [](HWND window) { return IsMessageWith(window, kQuitQuestion); }, kWindowTimeout);
    if (!question || !PressButton(question, IDYES)) {
        return ::testing::AssertionFailure() << "no question whether to quit";
    }
    if (!setup.WaitUntilEmpty(kInstallerTimeout)) {
        return ::testing::AssertionFailure() << "the installer did not end";
    }
    return ::testing::AssertionSuccess();
}

std::wstring MessageText(HWND message)
{
    const HWND text = FindControl(
        message, L"Static", [](const std::wstring& shown) { return shown.find(kRuntimeMessageLead) == 0; });
    return text ? ControlText(text) : std::wstring{};
}

TEST_F(InstallerTest, FinishPageRunsLumoraWhenLeftChecked)
{
    // The shell the installer starts inherits the site's switches from us.
    ASSERT_TRUE(StartSite());
    const ScopedVariable switches(
        L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", SiteBrowserArguments(StartUrlHost(), m_site.Port()));
    JobProcess setup;
    ASSERT_TRUE(setup.Start(L"\"" + InstallerPath() + L"\"")) << "error " << GetLastError();
    const HWND wizard = WaitForWindow(setup, IsWizard, kWindowTimeout);
    ASSERT_TRUE(wizard) << "no wizard";
    ASSERT_TRUE(FindButton(wizard, L"Install"));
    ASSERT_TRUE(PressButton(wizard, IDOK));

    HWND run = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            run = FindButton(wizard, kRunBox);
            return run && IsWindowVisible(run);
        },
        kInstallerTimeout))
        << "no \"Run Lumora\" on the last page";
    EXPECT_EQ(SendMessageW(run, BM_GETCHECK, 0, 0), BST_CHECKED);
    ExpectInstalled();
    ASSERT_TRUE(FindButton(wizard, L"Finish"));
    ASSERT_TRUE(PressButton(wizard, IDOK));

    // The installed shell, started by the installer and so in its job.
    HWND shell = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (DWORD id : setup.ProcessIds()) {
                if ((shell = FindShellWindow(id)) != nullptr) {
                    return true;
                }
            }
            return false;
        },
        kWindowTimeout))
        << "Lumora did not start";
    EXPECT_TRUE(WaitUntil([&] { return WindowCaption(shell) == kSiteTitle; }, kCaptionTimeout))
        << "caption " << ::testing::PrintToString(WindowCaption(shell));
    PostMessageW(shell, WM_CLOSE, 0, 0);
    EXPECT_EQ(setup.WaitUntilEmpty(kInstallerTimeout), 0u);
}

// The runtime registrations a case leaves in the prefix; none of a case is the run's own.
struct RuntimeInstall {
    HKEY hive;
    const wchar_t* channel;
    const wchar_t* version;
    bool library = true;
};

// A fixed-version folder a case names for the shell, by the loader's rules: by a
// policy, by the variable, by a policy behind an empty variable, which hides it, or by a
// policy relative to the install folder (a sibling of it, named "..\\<name>").
enum class FixedFolder { kNone, kMachinePolicy, kUserPolicy, kVariable, kBehindAnEmptyVariable, kRelativeUserPolicy };

struct RuntimeCheckCase {
    const char* name;
    bool keepTheRunsStandIn;
    std::vector<RuntimeInstall> installs;
    bool message;
    FixedFolder fixedFolder = FixedFolder::kNone;
    bool fixedFolderHasLibrary = true;
    const wchar_t* releaseChannels = nullptr; // the ReleaseChannels policy for the shell
};

void PrintTo(const RuntimeCheckCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr wchar_t kFixedFolderVariable[] = L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

const RuntimeCheckCase kRuntimeCheckCases[] = {
    {"NoRuntime", false, {}, true},
    {"TheRunsStandIn", true, {}, false},
    {"PerUserCanary", false, {{HKEY_CURRENT_USER, kCanaryChannel, L"123.0.2380.0"}}, false},
    {"PerUserInternal", false, {{HKEY_CURRENT_USER, kInternalChannel, L"124.0.2400.0"}}, false},
    {"OldestAcceptedVersion", false, {{HKEY_LOCAL_MACHINE, kBetaChannel, L"86.0.616.0"}}, false},
    {"JustTooOld", false, {{HKEY_LOCAL_MACHINE, kStableChannel, L"86.0.615.99"}}, true},
    {"UnreadableVersion", false, {{HKEY_CURRENT_USER, kStableChannel, L"current"}}, true},
    {"FolderWithoutLibrary", false, {{HKEY_LOCAL_MACHINE, kStableChannel, L"120.0.2210.91", false}}, true},
    {"UnusablePerMachineThenUsablePerUser", false,
        {{HKEY_LOCAL_MACHINE, kDevChannel, L"86.0.615.99"}, {HKEY_CURRENT_USER, kDevChannel, L"122.0.2353.0"}}, false},
    {"MachinePolicyFolder", false, {}, false, FixedFolder::kMachinePolicy},
    {"UserPolicyFolder", false, {}, false, FixedFolder::kUserPolicy},
    {"VariableFolder", false, {}, false, FixedFolder::kVariable},
    // The shell would not fall back to the installed runtime.
    {"PolicyFolderWithoutLibraryBeforeAnInstalledRuntime", false,
        {{HKEY_LOCAL_MACHINE, kStableChannel, L"120.0.2210.91"}}, true, FixedFolder::kUserPolicy, false},
    {"EmptyFolderVariableHidesThePolicyFolder", false, {}, true, FixedFolder::kBehindAnEmptyVariable},
    {"RelativePolicyFolderIsTheInstallFolders", false, {}, false, FixedFolder::kRelativeUserPolicy},
    {"ReleaseChannelsKeepOutTheOnlyRuntime", false, {{HKEY_CURRENT_USER, kCanaryChannel, L"123.0.2380.0"}}, true,
        FixedFolder::kNone, true, L"0"},
    {"ReleaseChannelsLetTheirChannelThrough", false, {{HKEY_CURRENT_USER, kCanaryChannel, L"123.0.2380.0"}}, false,
        FixedFolder::kNone, true, L"2, 3"},
};

class InstallerRuntimeCheckTest : public InstallerTest, public ::testing::WithParamInterface<RuntimeCheckCase> {
protected:
    void SetUp() override
    {
        if (!GetParam().keepTheRunsStandIn && !RunningUnderWine()) {
            GTEST_SKIP() << kChangesRuntimeRegistration;
        }
        m_baseSetUp = true;
        InstallerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        m_root = std::wstring(temp) + L"lumora-setup-runtimes-" + std::to_wstring(GetCurrentProcessId());
        if (GetParam().keepTheRunsStandIn) {
            return;
        }
        m_changed = true;
        ASSERT_TRUE(m_registrations.Clear());
        ASSERT_TRUE(ClearRuntimePolicies());
        for (const RuntimeInstall& install : GetParam().installs) {
            const std::wstring folder = MakeRuntimeFolder(install.version, install.library);
            ASSERT_TRUE(WriteRuntimeRegistration(install.hive, install.channel, folder));
        }
        const std::wstring fixed = MakeRuntimeFolder(L"fixed", GetParam().fixedFolderHasLibrary);
        switch (GetParam().fixedFolder) {
        case FixedFolder::kMachinePolicy:
            ASSERT_TRUE(WriteRuntimePolicy(HKEY_LOCAL_MACHINE, kFolderPolicy, L"lumora.exe", fixed));
            break;
        case FixedFolder::kUserPolicy:
            ASSERT_TRUE(WriteRuntimePolicy(HKEY_CURRENT_USER, kFolderPolicy, L"*", fixed));
            break;
        case FixedFolder::kVariable:
            // The installer inherits this process's environment.
            ASSERT_TRUE(SetEnvironmentVariableW(kFixedFolderVariable, fixed.c_str()));
            break;
        case FixedFolder::kBehindAnEmptyVariable:
            ASSERT_TRUE(WriteRuntimePolicy(HKEY_LOCAL_MACHINE, kFolderPolicy, L"lumora.exe", fixed));
            ASSERT_TRUE(SetEnvironmentVariableW(kFixedFolderVariable, L""));
            break;
        case FixedFolder::kRelativeUserPolicy: {
            // Beside the install folder, which the installer's own folder is not.
            const std::wstring name = L"lumora-setup-relative-" + std::to_wstring(GetCurrentProcessId());
            m_sibling = (std::filesystem::path(InstallFolder()).parent_path() / name).wstring();
            std::filesystem::create_directories(std::filesystem::path(m_sibling + L"\\EBWebView\\x64"));
            std::ofstream(std::filesystem::path(m_sibling + kRuntimeClientLibrary)) << "MZ";
            ASSERT_TRUE(WriteRuntimePolicy(HKEY_CURRENT_USER, kFolderPolicy, L"*", L"..\\" + name));
            break;
        }
        case FixedFolder::kNone:
            break;
        }
        if (GetParam().releaseChannels != nullptr) {
            ASSERT_TRUE(WriteRuntimePolicy(
                HKEY_CURRENT_USER, kReleaseChannelsPolicy, L"lumora.exe", GetParam().releaseChannels));
        }
    }

    void TearDown() override
    {
        if (!m_baseSetUp) {
            return;
        }
        if (m_changed) {
            SetEnvironmentVariableW(kFixedFolderVariable, nullptr);
            EXPECT_TRUE(ClearRuntimePolicies());
        }
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(m_root), ignored);
        if (!m_sibling.empty()) {
            std::filesystem::remove_all(std::filesystem::path(m_sibling), ignored);
        }
        InstallerTest::TearDown();
    }

private:
    std::wstring MakeRuntimeFolder(const std::wstring& name, bool library)
    {
        const std::wstring folder = m_root + L"\\" + name;
        std::filesystem::create_directories(std::filesystem::path(folder + L"\\EBWebView\\x64"));
        if (library) {
            // Only its presence counts for the installer.
            std::ofstream(std::filesystem::path(folder + kRuntimeClientLibrary)) << "MZ";
        }
        return folder;
    }

    SavedRuntimeRegistrations m_registrations;
    std::wstring m_root;
    std::wstring m_sibling; // the relative policy's folder beside the install folder
    bool m_baseSetUp = false;
    bool m_changed = false;
};

TEST_P(InstallerRuntimeCheckTest, TellsOfAMissingRuntimeAndGoesOn)
{
    if (GetParam().keepTheRunsStandIn) {
        ASSERT_TRUE(ReadRuntimeRegistration(HKEY_LOCAL_MACHINE, kStableChannel))
            << "the test run has registered no stand-in runtime";
    }
    JobProcess setup;
    ASSERT_TRUE(setup.Start(L"\"" + InstallerPath() + L"\"")) << "error " << GetLastError();
    // The check runs before the wizard opens: the first window is the message or the wizard.
    const HWND first = WaitForWindow(
        setup, [](HWND window) { return IsWizard(window) || IsMessageWith(window, kRuntimeMessageLead); },
        kWindowTimeout);
    ASSERT_TRUE(first) << "the installer showed no window";
    if (GetParam().message) {
        ASSERT_FALSE(IsWizard(first)) << "the wizard opened without a word about the runtime";
        EXPECT_THAT(MessageText(first), HasSubstr(kRuntimeDownloadPage));
        ASSERT_TRUE(PressButton(first, IDOK));
    } else if (!IsWizard(first)) {
        ADD_FAILURE() << "unexpected message: " << ::testing::PrintToString(MessageText(first));
        // Setup goes on after it, and the case ends as it would.
        EXPECT_TRUE(PressButton(first, IDOK));
    }

    const HWND wizard = WaitForWindow(setup, IsWizard, kWindowTimeout);
    ASSERT_TRUE(wizard) << "setup did not go on";
    for (HWND window : VisibleWindowsOf(setup)) {
        EXPECT_FALSE(IsMessageWith(window, kRuntimeMessageLead)) << "the message is shown with the wizard";
    }
    EXPECT_TRUE(QuitSetup(setup, wizard));
    ExpectUninstalled(false);
}

INSTANTIATE_TEST_SUITE_P(Registrations, InstallerRuntimeCheckTest, ::testing::ValuesIn(kRuntimeCheckCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallerTest, SilentInstallShowsNothingWithoutARuntime)
{
    const SavedRuntimeRegistrations registrations;
    ASSERT_TRUE(registrations.Clear());
    // A message box would hold the installer until the timeout.
    ASSERT_TRUE(Install());
    ExpectInstalled();
}

// How an uninstall runs, and whether the browsing data must be gone after it.
struct UninstallCase {
    const char* name;
    bool interactive;
    bool tickTheBox;
    bool browsingDataRemoved;
};

void PrintTo(const UninstallCase& c, std::ostream* out)
{
    *out << c.name;
}

const UninstallCase kUninstallCases[] = {
    {.name = "Silent", .interactive = false, .tickTheBox = false, .browsingDataRemoved = false},
    {.name = "InteractiveBoxLeftUnticked", .interactive = true, .tickTheBox = false, .browsingDataRemoved = false},
    {.name = "InteractiveBoxTicked", .interactive = true, .tickTheBox = true, .browsingDataRemoved = true},
};

class UninstallerTest : public InstallerTest, public ::testing::WithParamInterface<UninstallCase> {
protected:
    // The interactive uninstaller, driven through its pages.
    static void UninstallThroughTheWizard(bool tickTheBox)
    {
        const std::optional<std::wstring> command = EntryValue(L"UninstallString");
        ASSERT_TRUE(command);
        JobProcess uninstaller;
        ASSERT_TRUE(uninstaller.Start(*command));
        const HWND wizard = WaitForWindow(
            uninstaller, [](HWND window) { return IsWizard(window) && FindButton(window, kRemoveDataBox); },
            kWindowTimeout);
        ASSERT_TRUE(wizard) << "no page with " << ::testing::PrintToString(std::wstring(kRemoveDataBox));
        const HWND box = FindButton(wizard, kRemoveDataBox);
        EXPECT_EQ(SendMessageW(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        if (tickTheBox) {
            SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
        }
        ASSERT_TRUE(FindButton(wizard, L"Uninstall"));
        ASSERT_TRUE(PressButton(wizard, IDOK));
        ASSERT_TRUE(
            WaitUntil([&] { return FindButton(wizard, L"Finish") && PressButton(wizard, IDOK); }, kInstallerTimeout))
            << "the uninstaller came to no end page";
        EXPECT_EQ(uninstaller.WaitUntilEmpty(kInstallerTimeout), 0u);
    }
};

TEST_P(UninstallerTest, KeepsTheBrowsingDataUnlessAskedToRemoveIt)
{
    ASSERT_TRUE(Install());
    const std::filesystem::path data = std::filesystem::path(BrowsingDataFolder()) / kBrowsingDataFile;
    std::filesystem::create_directories(data.parent_path());
    std::ofstream(data) << kBrowsingDataContent;

    if (GetParam().interactive) {
        ASSERT_NO_FATAL_FAILURE(UninstallThroughTheWizard(GetParam().tickTheBox));
    } else {
        ASSERT_TRUE(Uninstall());
    }

    ExpectUninstalled(!GetParam().browsingDataRemoved);
    if (!GetParam().browsingDataRemoved) {
        EXPECT_EQ(ReadWholeFile(data.wstring()), std::optional<std::string>(kBrowsingDataContent));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, UninstallerTest, ::testing::ValuesIn(kUninstallCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

std::string ReadBytes(const std::wstring& path)
{
    return ReadWholeFile(path).value_or(std::string());
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    file << bytes;
    return static_cast<bool>(file);
}

constexpr wchar_t kShellRunningMessage[] = L"Lumora is running. Close Lumora, then choose Retry.";
constexpr char kOlderReadMe[] = "the read-me of an older Lumora";
constexpr wchar_t kOlderVersion[] = L"2020.1.1";

// The shell that runs while setup does: one that closes when asked, as Lumora does, or
// one that will not close.
enum class RunningShell { Closes, StaysOpen };
// What the user answers to setup's message about the running shell.
enum class Answer { None, RetryOnceClosed, Cancel };

struct RunningShellCase {
    const char* name;
    bool uninstall;
    bool interactive;
    RunningShell shell;
    Answer answer;
    bool setupGoesOn; // else it changes nothing and exits with a non-zero code
};

void PrintTo(const RunningShellCase& c, std::ostream* out)
{
    *out << c.name;
}

const RunningShellCase kRunningShellCases[] = {
    {"SilentInstallClosesTheShell", false, false, RunningShell::Closes, Answer::None, true},
    {"SilentInstallWithAShellThatStaysOpen", false, false, RunningShell::StaysOpen, Answer::None, false},
    {"InteractiveInstallRetriedOnceTheShellIsClosed", false, true, RunningShell::Closes, Answer::RetryOnceClosed, true},
    {"InteractiveInstallCancelled", false, true, RunningShell::Closes, Answer::Cancel, false},
    {"SilentUninstallClosesTheShell", true, false, RunningShell::Closes, Answer::None, true},
    {"SilentUninstallWithAShellThatStaysOpen", true, false, RunningShell::StaysOpen, Answer::None, false},
    {"InteractiveUninstallRetriedOnceTheShellIsClosed", true, true, RunningShell::Closes, Answer::RetryOnceClosed,
        true},
    {"InteractiveUninstallCancelled", true, true, RunningShell::Closes, Answer::Cancel, false},
};

class RunningShellSetupTest : public InstallerTest, public ::testing::WithParamInterface<RunningShellCase> {
protected:
    // The interactive installer or uninstaller, up to its message about the running shell,
    // answered as the case says; its exit code, or nothing when it did not end.
    std::optional<DWORD> RunInteractively()
    {
        const RunningShellCase& row = GetParam();
        const std::optional<std::wstring> uninstall = EntryValue(L"UninstallString");
        JobProcess setup;
        if (!setup.Start(row.uninstall ? uninstall.value_or(L"") : L"\"" + InstallerPath() + L"\"")) {
            ADD_FAILURE() << "setup did not start";
            return std::nullopt;
        }
        const HWND wizard = WaitForWindow(setup, IsWizard, kWindowTimeout);
        if (!wizard || !FindButton(wizard, row.uninstall ? L"Uninstall" : L"Install") || !PressButton(wizard, IDOK)) {
            ADD_FAILURE() << "no wizard page to start from";
            return std::nullopt;
        }
        const HWND message = WaitForWindow(
            setup, [](HWND window) { return IsMessageWith(window, kShellRunningMessage); }, kWindowTimeout);
        if (!message) {
            ADD_FAILURE() << "no message about the running shell";
            return std::nullopt;
        }
        EXPECT_TRUE(GetDlgItem(message, IDRETRY) && GetDlgItem(message, IDCANCEL)) << "not a Retry/Cancel message";
        if (row.answer == Answer::Cancel) {
            EXPECT_TRUE(PressButton(message, IDCANCEL));
            return setup.WaitUntilEmpty(kInstallerTimeout);
        }
        EXPECT_TRUE(CloseAndExpectExitCodeZero());
        EXPECT_TRUE(PressButton(message, IDRETRY));
        // The last page; the installer's would start the shell again unless told not to.
        HWND finish = nullptr;
        EXPECT_TRUE(
            WaitUntil([&] { return (finish = FindButton(wizard, L"Finish")) != nullptr && IsWindowVisible(finish); },
                kInstallerTimeout))
            << "setup came to no end page";
        if (const HWND run = FindButton(wizard, kRunBox)) {
            SendMessageW(run, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        EXPECT_TRUE(PressButton(wizard, IDOK));
        return setup.WaitUntilEmpty(kInstallerTimeout);
    }
};

TEST_P(RunningShellSetupTest, ClosesTheShellOrChangesNothing)
{
    const RunningShellCase& row = GetParam();
    ASSERT_TRUE(Install());
    // Marks that show whether setup changed anything: another program where the shell
    // is, an older version in the entry, another read-me.
    const std::wstring running
        = WindowsPathFromUnix(row.shell == RunningShell::Closes ? LUMORA_OTHER_SHELL_PATH : LUMORA_STUBBORN_SHELL_PATH);
    ASSERT_TRUE(CopyFileW(running.c_str(), InstalledShellPath().c_str(), FALSE));
    const std::string runningBytes = ReadBytes(InstalledShellPath());
    ASSERT_TRUE(WriteBytes(InstallFolder() + L"\\README.txt", kOlderReadMe));
    ASSERT_EQ(RegSetKeyValueW(
                  HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion", REG_SZ, kOlderVersion, sizeof kOlderVersion),
        ERROR_SUCCESS);

    ChildProcess stubborn;
    if (row.shell == RunningShell::Closes) {
        ASSERT_TRUE(Start({}, InstalledShellPath()));
    } else {
        stubborn = StartProcess(InstalledShellPath(), {});
        ASSERT_TRUE(WaitForShellWindow(stubborn, kStartTimeout)) << "the shell that stays open did not start";
    }

    std::optional<DWORD> code;
    if (row.interactive) {
        code = RunInteractively();
    } else {
        // An uninstall that must fail runs in place (_?=): its copy in the temporary folder
        // could end before it is told apart from the other processes setup starts.
        const std::wstring command = row.uninstall
            ? EntryValue(L"UninstallString").value_or(L"") + (row.setupGoesOn ? L" /S" : L" /S _?=" + InstallFolder())
            : L"\"" + InstallerPath() + L"\" /S";
        code = RunUntilJobIsEmpty(command, kInstallerTimeout);
    }
    ASSERT_TRUE(code) << "setup did not end";

    if (row.setupGoesOn) {
        EXPECT_EQ(*code, 0u);
        EXPECT_TRUE(m_shell.WaitForExit(kExitTimeout)) << "the shell still runs";
        EXPECT_TRUE(StoredPlacement()) << "the shell was ended without saving its placement";
        if (row.uninstall) {
            ExpectUninstalled(false);
        } else {
            ExpectInstalled();
            EXPECT_TRUE(ReadBytes(InstalledShellPath()) != runningBytes) << "lumora.exe was not replaced";
            EXPECT_NE(ReadBytes(InstallFolder() + L"\\README.txt"), kOlderReadMe);
            EXPECT_EQ(EntryValue(L"DisplayVersion"), std::wstring(kClientVersion));
        }
    } else {
        EXPECT_NE(*code, 0u);
        EXPECT_TRUE(m_shell.Running() || stubborn.Running()) << "the shell was ended";
        EXPECT_THAT(FilesIn(InstallFolder()),
            UnorderedElementsAre(L"lumora.exe", L"lumora-identity.exe", L"README.txt", L"uninstall.exe"));
        EXPECT_TRUE(ReadBytes(InstalledShellPath()) == runningBytes) << "lumora.exe was replaced";
        EXPECT_EQ(ReadBytes(InstallFolder() + L"\\README.txt"), kOlderReadMe);
        EXPECT_EQ(EntryValue(L"DisplayVersion"), std::wstring(kOlderVersion));
        EXPECT_TRUE(Exists(ShortcutPath()));
    }
    // Ended and gone before the test's own uninstall.
    if (stubborn) {
        TerminateProcess(stubborn.Handle(), 0);
        stubborn.WaitForExit(kExitTimeout);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RunningShellSetupTest, ::testing::ValuesIn(kRunningShellCases),
    [](const auto& info) { return std::string(info.param.name); });

// A program file held open by another program, with no shell window to find: setup
// cannot replace or remove it, and says so with its exit code. What was done before stays
// done; the entry, written last and removed last, stays as it was.
class FileInUseSetupTest : public InstallerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FileInUseSetupTest, EndsWithANonZeroExitCode)
{
    const bool uninstall = GetParam();
    ASSERT_TRUE(Install());
    ASSERT_EQ(RegSetKeyValueW(
                  HKEY_CURRENT_USER, kUninstallKey, L"DisplayVersion", REG_SZ, kOlderVersion, sizeof kOlderVersion),
        ERROR_SUCCESS);
    const std::wstring held = InstallFolder() + L"\\lumora-identity.exe";
    std::optional<DWORD> code;
    {
        const wil::unique_hfile file(
            CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file) << "cannot hold " << ::testing::PrintToString(held);
        // The uninstaller runs in place (_?=): its copy in the temporary folder would fail at
        // once and could end before it is told apart from the other processes setup starts.
        const std::wstring command = uninstall
            ? EntryValue(L"UninstallString").value_or(L"") + L" /S _?=" + InstallFolder()
            : L"\"" + InstallerPath() + L"\" /S";
        code = RunUntilJobIsEmpty(command, kInstallerTimeout);
    }
    ASSERT_TRUE(code) << "setup did not end";
    EXPECT_NE(*code, 0u);
    EXPECT_TRUE(Exists(held));
    EXPECT_EQ(EntryValue(L"DisplayVersion"), std::wstring(kOlderVersion));
}

INSTANTIATE_TEST_SUITE_P(Ways, FileInUseSetupTest, ::testing::Bool(),
    [](const auto& info) { return std::string(info.param ? "Uninstall" : "Install"); });

} // namespace
