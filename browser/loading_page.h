// The built-in loading page, read from the executable's resources.
#pragma once

#include <string>

// The page as UTF-16 text, or empty when the resource is missing, empty or not
// convertible.
std::wstring LoadLoadingPageHtml();
