/*
 * Builds a RuntimeConfig from the process's environment variables. ReadRuntimeConfig fetches each
 * one through a helper that makes unset and empty look alike, and sends the fault list and the
 * delay through two small parsers. Neither parser reports an error: an entry that cannot be read
 * leaves its fault off or the delay at 0.
 */
#include "runtime_config.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "ascii_text.h"
#include "engine_location.h"
#include "text/win32_strings.h"

namespace webview_standin {

namespace {

std::wstring ReadEnvironmentVariable(const wchar_t* name)
{
    return EnvironmentVariable(name).value_or(std::wstring());
}

// "environment,no-view": unknown names are ignored.
Faults ParseFaults(std::wstring_view list)
{
    // A new member of Faults can be switched on from the environment only once it has a row here.
    // The pointers to members let one loop set whichever flag a name stands for.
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

// Up to a minute in decimal digits; anything else is no delay.
unsigned ParseMilliseconds(std::wstring_view digits)
{
    unsigned value = 0;
    for (wchar_t c : digits) {
        // Testing the bound before multiplying keeps the result at 600,009 or less, so a long
        // digit string cannot overflow. "60001" gets through the loop as 60,001 and is turned into
        // 0 by the last check.
        if (!IsAsciiDigit(c) || value > 60'000) {
            return 0;
        }
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    return value > 60'000 ? 0 : value;
}

} // namespace

RuntimeConfig ReadRuntimeConfig()
{
    RuntimeConfig config;
    config.faults = ParseFaults(ReadEnvironmentVariable(L"WEBVIEW_STANDIN_FAULTS"));
    config.journalPath = ReadEnvironmentVariable(L"WEBVIEW_STANDIN_JOURNAL");
    config.chromiumPath = ReadEnvironmentVariable(L"WEBVIEW_STANDIN_CHROMIUM");
    // The default engine is looked up only when the variable names none.
    if (config.chromiumPath.empty()) {
        config.chromiumPath = DefaultEngine();
    }
    // Only the exact text "1" counts; "true" or "01" leaves the sandbox on.
    config.noSandbox = ReadEnvironmentVariable(L"WEBVIEW_STANDIN_NO_SANDBOX") == L"1";
    config.controllerDelayMs = ParseMilliseconds(ReadEnvironmentVariable(L"WEBVIEW_STANDIN_CONTROLLER_DELAY_MS"));
    config.additionalBrowserArguments = ReadEnvironmentVariable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");
    config.userDataFolder = ReadEnvironmentVariable(L"WEBVIEW2_USER_DATA_FOLDER");
    config.winePrefix = ReadEnvironmentVariable(L"WINEPREFIX");
    return config;
}

} // namespace webview_standin
