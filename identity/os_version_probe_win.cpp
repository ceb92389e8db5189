#include "identity/os_version_probe.h"
#include "identity/os_version_probe_win.h"

#include "identity/missing_value.h"

static_assert(sizeof(RTL_OSVERSIONINFOW) == 276);

std::wstring OsVersionLabelFromRoutine(RtlGetVersionRoutine routine)
{
    if (routine == nullptr) {
        return std::wstring(kMissingValue);
    }
    RTL_OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (routine(&version) != 0) {
        return std::wstring(kMissingValue);
    }
    return OsVersionLabel(version.dwMajorVersion, version.dwBuildNumber);
}

std::wstring OsVersionLabelFromModule(HMODULE nativeLayer)
{
    if (nativeLayer == nullptr) {
        return std::wstring(kMissingValue);
    }
    // GetProcAddress hands back a generic FARPROC; the export's real type is restored here.
    const auto routine
        = reinterpret_cast<RtlGetVersionRoutine>(reinterpret_cast<void*>(GetProcAddress(nativeLayer, "RtlGetVersion")));
    return OsVersionLabelFromRoutine(routine);
}

// RtlGetVersion, unlike GetVersionEx, reports the real version whatever the
// executable's manifest declares.
std::wstring GetOsVersionLabel()
{
    return OsVersionLabelFromModule(GetModuleHandleW(L"ntdll.dll"));
}
