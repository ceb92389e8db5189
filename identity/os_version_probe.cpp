#include "identity/os_version_probe.h"

#include <locale>
#include <sstream>

namespace {

// Windows 11 kept major version 10; only its build numbers tell it apart.
constexpr std::uint32_t kFirstWindows11Build = 22000;

} // namespace

std::wstring OsVersionLabel(std::uint32_t majorVersion, std::uint32_t buildNumber)
{
    if (buildNumber >= kFirstWindows11Build) {
        return L"11";
    }
    if (majorVersion == 10) {
        return L"10";
    }
    std::wostringstream label;
    label.imbue(std::locale::classic());
    label << majorVersion;
    return label.str();
}
