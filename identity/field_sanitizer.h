#pragma once

#include <string>
#include <string_view>

// Turns one probe value into a user-agent field: letters, digits, single inner blanks
// and hyphens only, never empty ("-" when nothing is left).
std::wstring SanitizeUserAgentField(std::wstring_view value);
