#include "url.h"

#include "ascii_text.h"

namespace webview_standin {

namespace {

constexpr unsigned DefaultPort(bool secure) noexcept
{
    return secure ? 443 : 80;
}

} // namespace

std::optional<unsigned> ParsePort(std::wstring_view digits) noexcept
{
    if (digits.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (wchar_t c : digits) {
        if (!IsAsciiDigit(c)) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - L'0');
        // Checked after each digit, so value is at most 655,359 here and cannot overflow however
        // long the input is. Leading zeros are accepted: "0080" gives 80.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    if (value == 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<HttpUrl> ParseHttpUrl(std::wstring_view text)
{
    text = TrimHtmlWhitespace(text);
    const std::size_t schemeEnd = text.find(L"://");
    if (schemeEnd == std::wstring_view::npos) {
        return std::nullopt;
    }
    HttpUrl url;
    const std::wstring_view scheme = text.substr(0, schemeEnd);
    if (EqualsIgnoringAsciiCase(scheme, L"https")) {
        url.secure = true;
    } else if (!EqualsIgnoringAsciiCase(scheme, L"http")) {
        return std::nullopt;
    }
    std::wstring_view rest = text.substr(schemeEnd + 3);
    const std::size_t authorityEnd = rest.find_first_of(L"/?#");
    std::wstring_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::wstring_view::npos ? std::wstring_view{} : rest.substr(authorityEnd);

    if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) {
        authority.remove_prefix(at + 1);
    }
    const std::size_t bracket = authority.rfind(L']');
    const std::size_t colon = authority.rfind(L':');
    url.port = DefaultPort(url.secure);
    if (colon != std::wstring_view::npos && (bracket == std::wstring_view::npos || colon > bracket)) {
        const std::wstring_view port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        if (!port.empty()) {
            const std::optional<unsigned> value = ParsePort(port);
            if (!value) {
                return std::nullopt;
            }
            url.port = *value;
        }
    }
    if (authority.empty()) {
        return std::nullopt;
    }
    url.host = ToAsciiLower(authority);

    rest = rest.substr(0, rest.find(L'#'));
    url.path = rest.empty() || rest.front() != L'/' ? L"/" : L"";
    url.path += rest;
    return url;
}

} // namespace webview_standin
