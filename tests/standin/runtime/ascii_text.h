// ASCII text functions for the protocol texts the runtime handles (header names, URL
// schemes and hosts, HTML tag and attribute names, environment lists): the classes and
// case mapping, and HTML's whitespace with the lists separated by it.
#pragma once

#include <string_view>
#include <vector>

#include "text/ascii.h"

namespace webview_standin {

// HTML's ASCII whitespace: blank, TAB, LF, FF, CR.
constexpr bool IsHtmlWhitespace(wchar_t c) noexcept
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r';
}

constexpr std::wstring_view TrimHtmlWhitespace(std::wstring_view text) noexcept
{
    while (!text.empty() && IsHtmlWhitespace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsHtmlWhitespace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The trimmed, non-empty items of a list separated by the given character.
inline std::vector<std::wstring_view> SplitList(std::wstring_view list, wchar_t separator)
{
    std::vector<std::wstring_view> items;
    while (!list.empty()) {
        const std::size_t end = list.find(separator);
        const std::wstring_view item = TrimHtmlWhitespace(list.substr(0, end));
        if (!item.empty()) {
            items.push_back(item);
        }
        if (end == std::wstring_view::npos) {
            break;
        }
        list.remove_prefix(end + 1);
    }
    return items;
}

} // namespace webview_standin
