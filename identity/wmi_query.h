#pragma once

#include <functional>
#include <string>
#include <string_view>

// Reads one string property of the first instance of a WMI class: the trimmed,
// non-empty text, or kMissingValue. Failed steps never raise.
using WmiPropertyQuery = std::function<std::wstring(const std::wstring& className, const std::wstring& propertyName)>;

// What a probe makes of a WMI value.
enum class WmiUse {
    ProcessorText, // the processor probe takes the first of these that answers
    Make, // the machine-model probe joins a make with the model of its class, which follows it
    Model,
};

struct WmiProperty {
    WmiUse use;
    const wchar_t* className;
    const wchar_t* propertyName;
};

// Every class and property the processor and machine-model probes may ask for, in the
// order they ask when every answer is missing. The probes read it, and the support tool
// prints every row of it.
inline constexpr WmiProperty kProbedWmiProperties[] = {
    {WmiUse::ProcessorText, L"Win32_Processor", L"Name"},
    {WmiUse::ProcessorText, L"Win32_Processor", L"Caption"},
    {WmiUse::ProcessorText, L"Win32_Processor", L"Manufacturer"},
    {WmiUse::Make, L"Win32_ComputerSystem", L"Manufacturer"},
    {WmiUse::Model, L"Win32_ComputerSystem", L"Model"},
    {WmiUse::Make, L"Win32_BaseBoard", L"Manufacturer"},
    {WmiUse::Model, L"Win32_BaseBoard", L"Product"},
    {WmiUse::Make, L"Win32_BIOS", L"Manufacturer"},
    {WmiUse::Model, L"Win32_BIOS", L"SMBIOSBIOSVersion"},
};

#ifdef _WIN32
// The real query against ROOT\CIMV2 on the local computer. Raises wil::ResultException
// with E_OUTOFMEMORY when one of its strings cannot be allocated.
std::wstring QueryWmiProperty(const std::wstring& className, const std::wstring& propertyName);
#endif
