#include "identity/whitespace.h"

namespace {

bool IsTrimmedWhitespace(wchar_t unit) noexcept
{
    return unit == L' ' || unit == L'\t' || unit == L'\r' || unit == L'\n';
}

} // namespace

std::wstring TrimWhitespace(std::wstring_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && IsTrimmedWhitespace(text[first])) {
        ++first;
    }
    while (last > first && IsTrimmedWhitespace(text[last - 1])) {
        --last;
    }
    return std::wstring(text.substr(first, last - first));
}
