#include "runtime_config.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "ascii_text.h"
#include "url.h"

namespace webview_standin {

namespace {

constexpr wchar_t kDefaultChromium[] = L"/usr/bin/chromium";

std::wstring ReadEnvironmentVariable(const wchar_t* name)
{
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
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

// "environment,no-view": unknown names are ignored.
Faults ParseFaults(std::wstring_view list)
{
    static constexpr std::pair<std::wstring_view, bool Faults::*> kNames[] = {
        {L"environment", &Faults::environment},
        {L"controller", &Faults::controller},
        {L"no-view", &Faults::noView},
        {L"settings", &Faults::settings},
        {L"no-settings2", &Faults::noSettings2},
        {L"reject-user-agent", &Faults::rejectUserAgent},
    };
    Faults faults;
    for (std::wstring_view name : SplitList(list, L',')) {
        for (const auto& [text, flag] : kNames) {
            if (EqualsIgnoringAsciiCase(name, text)) {
                faults.*flag = true;
            }
        }
    }
    return faults;
}

// "pasar.example=127.0.0.1:8123,...": malformed entries are ignored.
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
        if (host.empty() || colon == std::wstring_view::npos || colon == 0) {
            continue;
        }
        const std::optional<unsigned> port = ParsePort(target.substr(colon + 1));
        if (!port) {
            continue;
        }
        redirects.push_back(HostRedirect{ToAsciiLower(host), std::wstring(target.substr(0, colon)), *port});
    }
    return redirects;
}

// Up to a minute in decimal digits; anything else is no delay.
unsigned ParseMilliseconds(std::wstring_view digits)
{
    unsigned value = 0;
    for (wchar_t c : digits) {
        if (!IsAsciiDigit(c) || value > 60'000) {
            return 0;
        }
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value > 60'000 ? 0 : value;
}

} // namespace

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
    config.chromiumPath = ReadEnvironmentVariable(L"WEBVIEW_STANDIN_CHROMIUM");
    if (config.chromiumPath.empty()) {
        config.chromiumPath = kDefaultChromium;
    }
    config.noSandbox = ReadEnvironmentVariable(L"WEBVIEW_STANDIN_NO_SANDBOX") == L"1";
    config.controllerDelayMs = ParseMilliseconds(ReadEnvironmentVariable(L"WEBVIEW_STANDIN_CONTROLLER_DELAY_MS"));
    config.additionalBrowserArguments = ReadEnvironmentVariable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
    config.userDataFolder = ReadEnvironmentVariable(L"WEBVIEW2_USER_DATA_FOLDER");
    config.winePrefix = ReadEnvironmentVariable(L"WINEPREFIX");
    return config;
}

} // namespace webview_standin
