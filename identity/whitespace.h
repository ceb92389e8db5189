// The white space that the WMI query and the processor-name rules remove from a value's
// ends: blank, TAB, CR and LF, nothing else.
#pragma once

#include <string>
#include <string_view>

// Removes blanks, tabs, CRs and LFs at both ends; inner characters stay as they are.
std::wstring TrimWhitespace(std::wstring_view text);
