#pragma once

#include <cstddef>
#include <string>

#include "identity/wmi_query.h"

inline constexpr std::size_t kMaxProcessorNameLength = 60;

// The raw processor text from Win32_Processor (Name, else Caption, else Manufacturer).
std::wstring GetProcessorName(const WmiPropertyQuery& query);

#ifdef _WIN32
std::wstring GetProcessorName();
#endif
