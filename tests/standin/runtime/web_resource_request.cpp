/*
 * Gives a request handler COM access to a request's address, method, headers and resource context.
 * The event arguments hand out the request, which hands out its header object; both getters return
 * the object held, not a copy, so header changes made through one pointer show through the others.
 * Headers sit in an ordered list searched from the front, with names compared without regard to
 * ASCII case. Each method checks the calling thread before anything else.
 */
#include "web_resource_request.h"

#include <algorithm>
#include <string_view>

#include "ascii_text.h"

namespace webview_standin {

namespace {

// Accepts visible ASCII, 0x21 to 0x7E, except the colon that ends a name in a header line:
// "X-Test" passes, "X Test" and "X:Test" do not.
bool IsValidHeaderName(const wchar_t* name) noexcept
{
    if (name == nullptr || *name == L'\0') {
        return false;
    }
    for (; *name != L'\0'; ++name) {
        if (*name <= L' ' || *name >= 0x7F || *name == L':') {
            return false;
        }
    }
    return true;
}

} // namespace

HRESULT HttpRequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = nullptr;
    // The result was cleared first, so a caller that ignores the error finds null and not a stale
    // pointer.
    if (name == nullptr) {
        return E_INVALIDARG;
    }
    // If a name occurs more than once, the first value is returned.
    for (const auto& [headerName, headerValue] : m_headers) {
        if (EqualsIgnoringAsciiCase(headerName, name)) {
            return CopyToTaskMemory(headerValue, value);
        }
    }
    // A missing header is an error here, whereas Contains answers S_OK with FALSE. A header that
    // exists with an empty value is still found.
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

HRESULT HttpRequestHeaders::Contains(LPCWSTR name, BOOL* contains)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    if (contains == nullptr) {
        return E_POINTER;
    }
    *contains = FALSE;
    if (name == nullptr) {
        return E_INVALIDARG;
    }
    *contains = std::any_of(m_headers.begin(), m_headers.end(),
        [name](const auto& header) { return EqualsIgnoringAsciiCase(header.first, name); });
    return S_OK;
}

HRESULT HttpRequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    // A line break in a value would smuggle further headers into the request.
    if (!IsValidHeaderName(name) || value == nullptr
        || std::wstring_view(value).find_first_of(L"\r\n") != std::wstring_view::npos) {
        return E_INVALIDARG;
    }
    // Growing the list or copying the strings can throw, so the change runs inside the COM
    // boundary.
    return ComBoundary([&] {
        const auto same = [name](const auto& header) { return EqualsIgnoringAsciiCase(header.first, name); };
        const auto first = std::find_if(m_headers.begin(), m_headers.end(), same);
        if (first == m_headers.end()) {
            m_headers.emplace_back(name, value);
            return S_OK;
        }
        // The first match keeps its place and its spelling, and later duplicates go: setting "a"
        // to 9 in A:1, B:2, a:3 leaves A:9, B:2. The removal starts after the first match so that
        // the new value survives.
        first->second = value;
        m_headers.erase(std::remove_if(first + 1, m_headers.end(), same), m_headers.end());
        return S_OK;
    });
}

HRESULT HttpRequestHeaders::RemoveHeader(LPCWSTR name)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    if (name == nullptr) {
        return E_INVALIDARG;
    }
    // Takes out every header of that name, and succeeds when there is none.
    m_headers.erase(std::remove_if(m_headers.begin(), m_headers.end(),
                        [name](const auto& header) { return EqualsIgnoringAsciiCase(header.first, name); }),
        m_headers.end());
    return S_OK;
}

HRESULT WebResourceRequest::get_Uri(LPWSTR* uri)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return CopyToTaskMemory(m_uri, uri);
}

HRESULT WebResourceRequest::get_Method(LPWSTR* method)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return CopyToTaskMemory(m_method, method);
}

HRESULT WebResourceRequest::get_Headers(ICoreWebView2HttpRequestHeaders** headers)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    // Hands out the live header object, so SetHeader and RemoveHeader act on this request's own
    // list.
    return HandOut<ICoreWebView2HttpRequestHeaders>(m_headers.Get(), headers);
}

HRESULT WebResourceRequestedEventArgs::get_Request(ICoreWebView2WebResourceRequest** request)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return HandOut<ICoreWebView2WebResourceRequest>(m_request.Get(), request);
}

HRESULT WebResourceRequestedEventArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    // The context is copied out as a plain value, so the null check is made here and not left to a
    // helper.
    if (context == nullptr) {
        return E_POINTER;
    }
    *context = m_context;
    return S_OK;
}

} // namespace webview_standin
