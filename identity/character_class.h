#pragma once

// Letter-or-digit classification of code units above U+00FF, from the platform's
// Unicode character classification (Latin-1 is decided by the sanitizer's own table).
bool IsLetterOrDigitAboveLatin1(wchar_t unit) noexcept;
