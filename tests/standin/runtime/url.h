// The http and https addresses that a navigation takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webview_standin {

struct HttpUrl {
    bool secure = false; // https
    std::wstring host; // lower case
    unsigned port = 0; // explicit or the scheme's default
    std::wstring path; // path and query, starting with '/'; no fragment
};

// A TCP port written in decimal digits, 1 to 65535; null for anything else.
std::optional<unsigned> ParsePort(std::wstring_view digits) noexcept;

// Null for anything but an absolute http or https address with a host.
std::optional<HttpUrl> ParseHttpUrl(std::wstring_view text);

} // namespace webview_standin
