#include "browser/user_agent_application.h"

#include <wrl/event.h>

#include "browser/shell_globals.h"
#include "identity/user_agent_win.h"

using Microsoft::WRL::Callback;

namespace {

constexpr wchar_t kUserAgentHeader[] = L"User-Agent";
constexpr wchar_t kEveryUri[] = L"*";

} // namespace

void BuildUserAgent()
{
    g_userAgent = ComposeUserAgentSoFar();
}

void SetUserAgentWithFallback(wil::com_ptr_t<ICoreWebView2, wil::err_exception_policy>& view)
{
    if (!view) {
        return;
    }
    // Held to the end, so it is released on every path after the route is settled.
    wil::com_ptr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(view->get_Settings(settings.put())) && settings) {
        wil::com_ptr<ICoreWebView2Settings2> settings2;
        if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings2, settings2.put_void())) && settings2
            && SUCCEEDED(settings2->put_UserAgent(g_userAgent.c_str()))) {
            return;
        }
    }

    if (g_webResourceRequestedToken.value != 0) {
        return;
    }
    view->AddWebResourceRequestedFilter(kEveryUri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    // The view keeps its own reference to the handler until it is removed.
    const auto handler = Callback<ICoreWebView2WebResourceRequestedEventHandler>(OnWebResourceRequested);
    if (handler) {
        view->add_WebResourceRequested(handler.Get(), &g_webResourceRequestedToken);
    }
}

HRESULT OnWebResourceRequested(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) noexcept
{
    if (args == nullptr) {
        return S_OK;
    }
    wil::com_ptr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) {
        return S_OK;
    }
    wil::com_ptr<ICoreWebView2HttpRequestHeaders> headers;
    if (FAILED(request->get_Headers(headers.put())) || !headers) {
        return S_OK;
    }
    // Removed first, so exactly one header with the current value goes out.
    headers->RemoveHeader(kUserAgentHeader);
    headers->SetHeader(kUserAgentHeader, g_userAgent.c_str());
    return S_OK;
}
