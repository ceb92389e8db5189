#pragma once

#include <string>
#include <string_view>

inline constexpr std::wstring_view kProductToken{L"Lumora"};
inline constexpr std::wstring_view kClientVersion{L"2026.5.11"};

// The composed user agent. Each program defines it beside its other owning globals,
// so that their order of destruction at exit is fixed.
extern std::wstring g_userAgent;

// Lays out the user agent from the four probe values (the processor value already
// normalised); each value is sanitised into its field first.
std::wstring ComposeUserAgent(std::wstring_view osLabel, std::wstring_view processorLabel,
                              std::wstring_view memoryLabel, std::wstring_view machineModel);

#ifdef _WIN32
// Runs the probes in order and replaces g_userAgent with the composed string.
void BuildUserAgent();
#endif
