#include "runtime_config.h"

#include <windows.h>

#include "ascii_text.h"

namespace webview_standin {

namespace {

std::wstring ReadEnvironmentVariable(const wchar_t* name)
{
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, value.data(),
            static_cast<DWORD>(value.size()));
        if (length == 0) {
            return {};
        }
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

bool ParsePort(std::wstring_view text, unsigned& port)
{
    if (text.empty() || text.size() > 5) {
        return false;
    }
    unsigned value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value == 0 || value > 65535) {
        return false;
    }
    port = value;
    return true;
}

} // namespace

Faults ParseFaults(std::wstring_view list)
{
    Faults faults;
    for (std::wstring_view name : SplitList(list, L',')) {
        if (EqualsIgnoringAsciiCase(name, L"environment")) {
            faults.environment = true;
        } else if (EqualsIgnoringAsciiCase(name, L"controller")) {
            faults.controller = true;
        } else if (EqualsIgnoringAsciiCase(name, L"no-view")) {
            faults.noView = true;
        } else if (EqualsIgnoringAsciiCase(name, L"settings")) {
            faults.settings = true;
        } else if (EqualsIgnoringAsciiCase(name, L"no-settings2")) {
            faults.noSettings2 = true;
        } else if (EqualsIgnoringAsciiCase(name, L"reject-user-agent")) {
            faults.rejectUserAgent = true;
        }
    }
    return faults;
}

std::vector<HostRedirect> ParseHostRedirects(std::wstring_view list)
{
    std::vector<HostRedirect> redirects;
    for (std::wstring_view entry : SplitList(list, L',')) {
        const std::size_t equals = entry.find(L'=');
        if (equals == std::wstring_view::npos) {
            continue;
        }
        const std::wstring_view host = TrimAsciiWhitespace(entry.substr(0, equals));
        const std::wstring_view target = TrimAsciiWhitespace(entry.substr(equals + 1));
        const std::size_t colon = target.rfind(L':');
        HostRedirect redirect;
        if (host.empty() || colon == std::wstring_view::npos || colon == 0
            || !ParsePort(target.substr(colon + 1), redirect.port)) {
            continue;
        }
        redirect.host = ToAsciiLower(host);
        redirect.address = std::wstring(target.substr(0, colon));
        redirects.push_back(std::move(redirect));
    }
    return redirects;
}

const HostRedirect* FindHostRedirect(const RuntimeConfig& config, std::wstring_view host)
{
    for (const HostRedirect& redirect : config.hosts) {
        if (EqualsIgnoringAsciiCase(redirect.host, host)) {
            return &redirect;
        }
    }
    return nullptr;
}

RuntimeConfig ReadRuntimeConfig()
{
    RuntimeConfig config;
    config.faults = ParseFaults(ReadEnvironmentVariable(L"WEBVIEW_STANDIN_FAULTS"));
    config.hosts = ParseHostRedirects(ReadEnvironmentVariable(L"WEBVIEW_STANDIN_HOSTS"));
    config.journalPath = ReadEnvironmentVariable(L"WEBVIEW_STANDIN_JOURNAL");
    return config;
}

} // namespace webview_standin
