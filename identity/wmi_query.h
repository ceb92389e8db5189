#pragma once

#include <functional>
#include <string>

// Reads one string property of the first instance of a WMI class: the trimmed,
// non-empty text, or kMissingValue. Failed steps never raise.
using WmiPropertyQuery = std::function<std::wstring(const std::wstring& className, const std::wstring& propertyName)>;

#ifdef _WIN32
// The real query against ROOT\CIMV2 on the local computer. Raises wil::ResultException
// with E_OUTOFMEMORY when one of its strings cannot be allocated.
std::wstring QueryWmiProperty(const std::wstring& className, const std::wstring& propertyName);
#endif
