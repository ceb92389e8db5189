// What the environment variables of the stand-in ask for: injected faults, the journal
// file, where the engine is and how it runs. Read once per environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace webview_standin {

struct Faults {
    bool environment = false; // no runtime installed: the environment handler gets an error
    bool controller = false; // the controller cannot be created
    bool noView = false; // the controller yields no view
    bool settings = false; // the view yields no settings object
    bool noSettings2 = false; // the settings object lacks the user-agent interface
    bool rejectUserAgent = false; // the user agent cannot be set through the settings
};

struct RuntimeConfig {
    Faults faults;
    std::wstring journalPath; // empty: no journal
    std::wstring chromiumPath; // a Unix path, or as this process names it; empty: none found
    bool noSandbox = false; // the engine runs as root, which its sandbox refuses
    unsigned controllerDelayMs = 0; // a controller completes no sooner than this after the request
    std::wstring additionalBrowserArguments; // WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS, as given
    std::wstring userDataFolder; // WEBVIEW2_USER_DATA_FOLDER, as given
    std::wstring winePrefix; // WINEPREFIX under Wine, else empty
};

RuntimeConfig ReadRuntimeConfig();

} // namespace webview_standin
