// Conversions between the UTF-8 of the wire, the journal and pipes and the UTF-16 of Win32.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Invalid sequences become U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
// Nothing when the bytes are not valid UTF-8.
std::optional<std::wstring> WideFromValidUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);
