// The host part of the configured start URL, which the tests map to loopback.
#pragma once

#include <string>
#include <string_view>

// "pasar.example" for "https://pasar.example/" or "https://pasar.example:8443/".
std::wstring HostOfUrl(std::wstring_view url);
std::wstring StartUrlHost();
