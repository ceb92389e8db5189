// The per-user installer under Wine, in the test run's prefix: a silent install puts
// the program, its Start-menu shortcut and its uninstall entry in place, and the
// installed shell reaches the site; a silent uninstall through the entry's own command
// takes all three away and leaves the user's placement alone. Each test puts the
// placement key back as it found it and leaves nothing installed.
#include <gmock/gmock.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <set>
#include <string>
#include <vector>

#include "identity/user_agent.h"
#include "job_process.h"
#include "placement_registry.h"
#include "registry_snapshot.h"
#include "shell_fixture.h"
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
        for (const std::wstring& name : FilesIn(InstallFolder())) {
            DeleteFileW((InstallFolder() + L"\\" + name).c_str());
        }
        RemoveDirectoryW(InstallFolder().c_str());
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

    static void ExpectNothingInstalled()
    {
        EXPECT_FALSE(Exists(InstallFolder())) << "left: " << ::testing::PrintToString(FilesIn(InstallFolder()));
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

    ASSERT_TRUE(Uninstall());
    ExpectNothingInstalled();
    EXPECT_EQ(TakeSnapshot(HKEY_CURRENT_USER, kPlacementKey), placement);
}

TEST_F(InstallerTest, InstallingOverAnInstallationLeavesOneEntryAndAWorkingProgram)
{
    ASSERT_TRUE(Install());
    ASSERT_TRUE(Install());
    EXPECT_THAT(UninstallEntriesNamed(L"Lumora"), ElementsAre(L"Lumora"));
    ExpectInstalled();
    ASSERT_NO_FATAL_FAILURE(RunInstalledShellToTheSite());

    ASSERT_TRUE(Uninstall());
    ExpectNothingInstalled();
    EXPECT_THAT(UninstallEntriesNamed(L"Lumora"), IsEmpty());
}

} // namespace
