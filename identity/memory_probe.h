#pragma once

#include <cstdint>
#include <string>

// Installed memory in GiB: one decimal below 10 ("7.9GB"), whole from 10 on ("16GB").
std::wstring MemoryLabel(std::uint64_t totalPhysicalBytes);

#ifdef _WIN32
std::wstring GetMemoryLabel();
#endif
