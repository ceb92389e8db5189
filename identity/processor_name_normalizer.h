#pragma once

#include <cstddef>
#include <string>

inline constexpr std::size_t kMaxFallbackProcessorNameLength = 40;

// Reduces a processor description to "Intel i7-10750H", "AMD Ryzen 7 5800H", a model
// token, or the cleaned description cut to 40 code units; "-" when nothing is left.
std::wstring NormalizeProcessorName(const std::wstring& name);
