// One blocking HTTP GET through WinHTTP, for a navigation's worker thread.
#pragma once

#include <windows.h>

#include <string>

#include "header_list.h"

namespace webview_standin {

struct FetchRequest {
    bool secure = false; // TLS to the target
    std::wstring targetHost; // where the connection goes
    unsigned targetPort = 0;
    std::wstring path; // path and query
    HeaderList headers; // every header that goes out, in order
};

struct FetchResult {
    DWORD status = 0; // HTTP status; 0 when no response arrived
    DWORD error = 0; // WinHTTP error code; 0 when a response arrived
    std::wstring location; // the Location header of a response that has one
    std::string body; // the response body as received
};

// Sends the request and reads the whole response. Redirects are not followed here:
// they go back to the view, which runs them as requests of their own.
FetchResult Fetch(const FetchRequest& request);

} // namespace webview_standin
