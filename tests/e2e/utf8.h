// Conversions between the UTF-8 of the wire, the journal and pipes and the UTF-16 of Win32.
#pragma once

#include <string>
#include <string_view>

std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
