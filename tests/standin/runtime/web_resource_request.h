// A request as the WebResourceRequested handlers see it: address, method and an
// editable header collection, whose final contents are what goes out.
#pragma once

#include <string>

#include "WebView2.h"
#include "com_support.h"
#include "header_list.h"

namespace webview_standin {

class HttpRequestHeaders final : public ComObject<ICoreWebView2HttpRequestHeaders>, private ThreadBound {
public:
    explicit HttpRequestHeaders(HeaderList headers) noexcept : m_headers(std::move(headers)) {}

    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;

    const HeaderList& Items() const noexcept { return m_headers; }

private:
    HeaderList m_headers;
};

class WebResourceRequest final : public ComObject<ICoreWebView2WebResourceRequest>, private ThreadBound {
public:
    WebResourceRequest(std::wstring uri, std::wstring method, ComPtr<HttpRequestHeaders> headers) noexcept
        : m_uri(std::move(uri)), m_method(std::move(method)), m_headers(std::move(headers))
    {
    }

    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override;
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override;

private:
    std::wstring m_uri;
    std::wstring m_method;
    ComPtr<HttpRequestHeaders> m_headers;
};

class WebResourceRequestedEventArgs final : public ComObject<ICoreWebView2WebResourceRequestedEventArgs>,
                                            private ThreadBound {
public:
    WebResourceRequestedEventArgs(
        ComPtr<WebResourceRequest> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) noexcept
        : m_request(std::move(request)), m_context(context)
    {
    }

    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

private:
    ComPtr<WebResourceRequest> m_request;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT m_context;
};

} // namespace webview_standin
