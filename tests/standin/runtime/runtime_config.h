// What the environment variables of the stand-in ask for: injected faults, hosts
// redirected to loopback servers, the journal file and how long a controller takes.
// Read once per environment.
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

// A host whose requests go, over plain HTTP, to a loopback address instead.
struct HostRedirect {
    std::wstring host; // lower case
    std::wstring address;
    unsigned port = 0;
};

struct RuntimeConfig {
    Faults faults;
    std::vector<HostRedirect> hosts;
    std::wstring journalPath; // empty: no journal
    // The real runtime starts a browser process first: the controller completes this
    // long after it was requested (WEBVIEW_STANDIN_CONTROLLER_DELAY_MS; 0: at once).
    unsigned controllerDelayMs = 0;
};

// The redirect for a host (compared case-insensitively), or null.
const HostRedirect* FindHostRedirect(const RuntimeConfig& config, std::wstring_view host);

RuntimeConfig ReadRuntimeConfig();

} // namespace webview_standin
