/*
 * Performs one GET request over WinHTTP and blocks until the response is read or a step fails.
 * Session, connection and request handles are opened in that order, then options and headers are
 * set before sending, and status, location and body are read after the response arrives. A failed
 * step returns a fresh result with just the error code, so partial data is not passed on.
 */
#include "http_fetch.h"

#include <winhttp.h>

#include <wil/resource.h>

#include <utility>

namespace webview_standin {

namespace {

// Larger bodies are cut: the runtime only reads titles and refreshes out of them.
constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;

// Must run directly after the failing call, because a later Windows call could overwrite the
// thread's last error.
FetchResult Failure()
{
    FetchResult result;
    result.error = GetLastError();
    return result;
}

// Asks for the size first, then for the text; a response without the header gives an empty string.
// Sizes are in bytes, and the first one counts the terminator but the second does not: "/a" needs
// 6 bytes, then reports 4, so the string shrinks from 3 characters to 2.
std::wstring QueryLocation(HINTERNET request)
{
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
        WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return {};
    }
    std::wstring location(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location.data(), &size,
            WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    location.resize(size / sizeof(wchar_t));
    return location;
}

} // namespace

FetchResult Fetch(const FetchRequest& request)
{
    // No agent of WinHTTP's own: the User-Agent is the one in the header list.
    const wil::unique_winhttp_hinternet internet(
        WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!internet) {
        return Failure();
    }
    // Milliseconds for resolving, connecting, sending and receiving, in that order.
    WinHttpSetTimeouts(internet.get(), 10000, 10000, 30000, 30000);

    const wil::unique_winhttp_hinternet connection(
        WinHttpConnect(internet.get(), request.targetHost.c_str(), static_cast<INTERNET_PORT>(request.targetPort), 0));
    if (!connection) {
        return Failure();
    }
    const wil::unique_winhttp_hinternet http(WinHttpOpenRequest(connection.get(), L"GET", request.path.c_str(), nullptr,
        WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, request.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!http) {
        return Failure();
    }
    // Must be set before sending; otherwise WinHTTP follows a redirect itself and the caller does
    // not see its status and location.
    DWORD disable = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(http.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable);

    for (const auto& [name, value] : request.headers) {
        // Add with replace sets the header whether or not the request already has one of that
        // name.
        const std::wstring line = name + L": " + value;
        if (!WinHttpAddRequestHeaders(http.get(), line.c_str(), static_cast<DWORD>(line.size()),
                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
            return Failure();
        }
    }
    if (!WinHttpSendRequest(http.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)
        || !WinHttpReceiveResponse(http.get(), nullptr)) {
        return Failure();
    }

    FetchResult result;
    DWORD statusSize = sizeof result.status;
    if (!WinHttpQueryHeaders(http.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &result.status, &statusSize, WINHTTP_NO_HEADER_INDEX)) {
        return Failure();
    }
    result.location = QueryLocation(http.get());

    for (;;) {
        DWORD available = 0;
        if (!WinHttpQueryDataAvailable(http.get(), &available)) {
            return Failure();
        }
        // The limit is tested before a chunk is read, so the body can pass it by part of one
        // chunk. Stopping here still counts as success.
        if (available == 0 || result.body.size() >= kMaxBodyBytes) {
            break;
        }
        const std::size_t offset = result.body.size();
        // Grows the body to make room for the chunk, then trims it to what was really read.
        result.body.resize(offset + available);
        DWORD read = 0;
        if (!WinHttpReadData(http.get(), result.body.data() + offset, available, &read)) {
            return Failure();
        }
        result.body.resize(offset + read);
        if (read == 0) {
            break;
        }
    }
    return result;
}

} // namespace webview_standin
