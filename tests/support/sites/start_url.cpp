#include "start_url.h"

#include "build_settings.h"

std::wstring HostOfUrl(std::wstring_view url)
{
    const size_t scheme = url.find(L"://");
    if (scheme == std::wstring_view::npos) {
        return {};
    }
    const std::wstring_view rest = url.substr(scheme + 3);
    return std::wstring(rest.substr(0, rest.find_first_of(L":/")));
}

std::wstring StartUrlHost()
{
    return HostOfUrl(kStartUrl);
}
