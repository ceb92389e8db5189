#pragma once

#include <cstdint>
#include <string>

// "11" from build 22000 on, "10" for major version 10, else the bare major version.
std::wstring OsVersionLabel(std::uint32_t majorVersion, std::uint32_t buildNumber);

#ifdef _WIN32
std::wstring GetOsVersionLabel();
#endif
