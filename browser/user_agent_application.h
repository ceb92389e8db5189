// Makes the browser view send the composed user agent (g_userAgent): through the view's
// settings when they accept it, otherwise by rewriting the header of every request.
#pragma once

#include <WebView2.h>

#include "wil/com.h"

// Replaces g_userAgent with the user agent composed from what the probes have delivered
// (see ComposeUserAgentSoFar); only the UI thread touches g_userAgent.
void BuildUserAgent();

// Tries the settings route first; only when it does not succeed, and no request handler
// is registered yet, adds the filter "*" for every context and registers
// OnWebResourceRequested (its token in g_webResourceRequestedToken).
void SetUserAgentWithFallback(wil::com_ptr_t<ICoreWebView2, wil::err_exception_policy>& view);

// Replaces the request's "User-Agent" header with the current g_userAgent. Returns S_OK
// in every case; a request without a request object or header collection passes unchanged.
HRESULT OnWebResourceRequested(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) noexcept;
