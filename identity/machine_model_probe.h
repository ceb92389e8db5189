#pragma once

#include <cstddef>
#include <string>

#include "identity/wmi_query.h"

inline constexpr std::size_t kMaxMachineModelLength = 40;

// Make and model from the computer system, else the baseboard, else the BIOS.
std::wstring GetMachineModel(const WmiPropertyQuery& query);

#ifdef _WIN32
std::wstring GetMachineModel();
#endif
