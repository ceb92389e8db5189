#pragma once

#include <string>
#include <string_view>

#include "client_version.h"

inline constexpr std::wstring_view kProductToken{L"Lumora"};

// Lays out the user agent from the four probe values (the processor value already
// normalised); each value is sanitised into its field first.
std::wstring ComposeUserAgent(std::wstring_view osLabel, std::wstring_view processorLabel,
    std::wstring_view memoryLabel, std::wstring_view machineModel);
