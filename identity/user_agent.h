#pragma once

#include <string>
#include <string_view>

inline constexpr std::wstring_view kProductToken{L"Lumora"};
inline constexpr std::wstring_view kClientVersion{L"2026.5.11"};

// Lays out the user agent from the four probe values (the processor value already
// normalised); each value is sanitised into its field first.
std::wstring ComposeUserAgent(std::wstring_view osLabel, std::wstring_view processorLabel,
    std::wstring_view memoryLabel, std::wstring_view machineModel);
