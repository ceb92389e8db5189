#pragma once

#include <functional>
#include <string>

// Reads one string property of the first instance of a WMI class: the trimmed,
// non-empty text, or kMissingValue. Failed steps never raise.
using WmiPropertyQuery = std::function<std::wstring(const std::wstring& className, const std::wstring& propertyName)>;

struct WmiProperty {
    const wchar_t* className;
    const wchar_t* propertyName;
};

// Every class and property the processor and machine-model probes may ask for, in the
// order they ask when every answer is missing (the support tool and the timings list
// them all).
inline constexpr WmiProperty kProbedWmiProperties[] = {
    {L"Win32_Processor", L"Name"},
    {L"Win32_Processor", L"Caption"},
    {L"Win32_Processor", L"Manufacturer"},
    {L"Win32_ComputerSystem", L"Manufacturer"},
    {L"Win32_ComputerSystem", L"Model"},
    {L"Win32_BaseBoard", L"Manufacturer"},
    {L"Win32_BaseBoard", L"Product"},
    {L"Win32_BIOS", L"Manufacturer"},
    {L"Win32_BIOS", L"SMBIOSBIOSVersion"},
};

#ifdef _WIN32
// The real query against ROOT\CIMV2 on the local computer. Raises wil::ResultException
// with E_OUTOFMEMORY when one of its strings cannot be allocated.
std::wstring QueryWmiProperty(const std::wstring& className, const std::wstring& propertyName);
#endif
