// The Win32 probes against the real platform: the version routine, the memory status
// and, on Wine, the version settings of the prefix.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/os_version_probe_win.h"
#include "identity_tool_output_win.h"
#include "test_host.h"

namespace {

RtlGetVersionRoutine FindRtlGetVersion()
{
    return reinterpret_cast<RtlGetVersionRoutine>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
}

TEST(OsVersionProbeWinTest, MatchesRtlGetVersionReadDirectly)
{
    const RtlGetVersionRoutine routine = FindRtlGetVersion();
    ASSERT_NE(routine, nullptr);
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_EQ(routine(&version), 0);

    EXPECT_EQ(GetOsVersionLabel(), OsVersionLabel(version.dwMajorVersion, version.dwBuildNumber))
        << version.dwMajorVersion << "." << version.dwMinorVersion << " build " << version.dwBuildNumber;
}

TEST(OsVersionProbeWinTest, MissingModuleOrRoutineGivesTheMissingMark)
{
    EXPECT_EQ(OsVersionLabelFromModule(nullptr), L"-");
    // The test program is a module, but one without the routine.
    EXPECT_EQ(OsVersionLabelFromModule(GetModuleHandleW(nullptr)), L"-");
    EXPECT_EQ(OsVersionLabelFromRoutine(nullptr), L"-");
}

// A stand-in for RtlGetVersion: keeps the record it was given, reports Windows 11 and
// returns the status under test.
LONG g_fakeStatus = 0;
std::array<unsigned char, sizeof(RTL_OSVERSIONINFOW)> g_recordSeen{};

LONG WINAPI FakeRtlGetVersion(PRTL_OSVERSIONINFOW version)
{
    std::memcpy(g_recordSeen.data(), version, sizeof(*version));
    version->dwMajorVersion = 10;
    version->dwMinorVersion = 0;
    version->dwBuildNumber = 22631;
    return g_fakeStatus;
}

TEST(OsVersionProbeWinTest, OnlyStatusZeroCounts)
{
    struct StatusCase {
        LONG status;
        const wchar_t* label;
        const char* note;
    };
    const StatusCase cases[] = {
        {0, L"11", "STATUS_SUCCESS"},
        {static_cast<LONG>(0xC000000D), L"-", "STATUS_INVALID_PARAMETER"},
        {0x103, L"-", "STATUS_PENDING, a success code by NT_SUCCESS, still not 0"},
        {1, L"-", "any other non-zero status"},
    };
    for (const StatusCase& row : cases) {
        g_fakeStatus = row.status;
        g_recordSeen.fill(0xBD);
        EXPECT_EQ(OsVersionLabelFromRoutine(FakeRtlGetVersion), row.label) << row.note;

        // The record arrives zero-filled with only its size set.
        std::array<unsigned char, sizeof(RTL_OSVERSIONINFOW)> expected{};
        const DWORD size = sizeof(RTL_OSVERSIONINFOW);
        std::memcpy(expected.data(), &size, sizeof(size));
        EXPECT_EQ(g_recordSeen, expected) << row.note;
    }
}

// Remembers a registry value, or that it is absent, and puts that back when it goes.
class RegistryValueRestorer {
public:
    RegistryValueRestorer(HKEY root, const wchar_t* subKey, const wchar_t* name)
        : m_root(root), m_subKey(subKey), m_name(name)
    {
        DWORD size = 0;
        if (RegGetValueW(root, subKey, name, RRF_RT_ANY | RRF_NOEXPAND, &m_type, nullptr, &size) == ERROR_SUCCESS) {
            m_data.resize(size);
            m_present = RegGetValueW(root, subKey, name, RRF_RT_ANY | RRF_NOEXPAND, &m_type, m_data.data(), &size)
                == ERROR_SUCCESS;
            m_data.resize(size);
        }
    }
    RegistryValueRestorer(const RegistryValueRestorer&) = delete;
    RegistryValueRestorer& operator=(const RegistryValueRestorer&) = delete;
    ~RegistryValueRestorer()
    {
        if (m_present) {
            RegSetKeyValueW(m_root, m_subKey, m_name, m_type, m_data.data(), static_cast<DWORD>(m_data.size()));
        } else {
            RegDeleteKeyValueW(m_root, m_subKey, m_name);
        }
    }

    bool Present() const noexcept { return m_present; }

private:
    HKEY m_root;
    const wchar_t* m_subKey;
    const wchar_t* m_name;
    bool m_present = false;
    DWORD m_type = REG_NONE;
    std::vector<unsigned char> m_data;
};

LSTATUS SetString(HKEY root, const wchar_t* subKey, const wchar_t* name, const std::wstring& value)
{
    return RegSetKeyValueW(
        root, subKey, name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// Wine reads the version once per process, at start: each setting is tried in a new
// process, the diagnostic tool, and its "OS label" line is read back.
//
// winecfg's global version setting rewrites the CurrentVersion values under
// HKLM\Software\Microsoft\Windows NT\CurrentVersion. The per-user value "Version" under
// HKCU\Software\Wine ("win7", "win10", ...) takes precedence over them and is a single
// value to set and restore; without it, the build number comes from the REG_SZ
// CurrentBuildNumber (Wine 8.0 has no "win11").
TEST(OsVersionProbeWinTest, FollowsTheWineVersionSetting)
{
    if (!RunningUnderWine()) {
        GTEST_SKIP() << "the version settings under HKCU\\Software\\Wine are Wine's own";
    }
    constexpr const wchar_t* kWineKey = L"Software\\Wine";
    constexpr const wchar_t* kCurrentVersionKey = L"Software\\Microsoft\\Windows NT\\CurrentVersion";
    const RegistryValueRestorer version(HKEY_CURRENT_USER, kWineKey, L"Version");
    const RegistryValueRestorer build(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CurrentBuildNumber");
    ASSERT_TRUE(build.Present());

    struct SettingCase {
        std::optional<std::wstring> versionOverride; // nothing: no Version value
        std::optional<std::wstring> buildNumber; // nothing: leave CurrentBuildNumber alone
        const wchar_t* label;
        const char* note;
    };
    const SettingCase cases[] = {
        {L"win7", std::nullopt, L"6", "Windows 7 is 6.1 build 7601"},
        {L"win81", std::nullopt, L"6", "Windows 8.1 is 6.3 build 9600"},
        {L"win10", std::nullopt, L"10", "Windows 10 is 10.0 build 18362"},
        {std::nullopt, L"22631", L"11", "no override: build 22631 from the registry"},
        {L"win10", L"22631", L"10", "the override wins over the registry's build"},
    };
    for (const SettingCase& row : cases) {
        if (row.versionOverride) {
            ASSERT_EQ(SetString(HKEY_CURRENT_USER, kWineKey, L"Version", *row.versionOverride), ERROR_SUCCESS);
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kWineKey, L"Version");
        }
        if (row.buildNumber) {
            ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"CurrentBuildNumber", *row.buildNumber),
                ERROR_SUCCESS);
        }

        const testing_tool::ToolOutput output = testing_tool::RunIdentityTool();
        ASSERT_TRUE(output.started) << "cannot start " << LUMORA_IDENTITY_TOOL << ", error " << output.startError;
        EXPECT_EQ(testing_tool::LabelledValue(output, L"OS label"), row.label) << row.note;
    }
}

TEST(MemoryProbeWinTest, MatchesGlobalMemoryStatusEx)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    ASSERT_TRUE(GlobalMemoryStatusEx(&status));
    ASSERT_GT(status.ullTotalPhys, 0u);

    EXPECT_EQ(GetMemoryLabel(), MemoryLabel(status.ullTotalPhys)) << status.ullTotalPhys << " bytes";
}

} // namespace
