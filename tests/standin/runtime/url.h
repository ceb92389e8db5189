// The http and https addresses the runtime can load.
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

// scheme://host[:port]/path, the port only when it is not the scheme's default.
std::wstring FormatUrl(const HttpUrl& url);

// The Host header's value: the host, and the port when it is not the default.
std::wstring HostHeaderValue(const HttpUrl& url);

// An address given in a page (absolute, scheme-relative, rooted or relative) made
// absolute against the page's own address.
std::wstring ResolveUrl(std::wstring_view base, std::wstring_view reference);

} // namespace webview_standin
