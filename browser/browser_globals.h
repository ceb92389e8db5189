// Browser-bound state of the shell. Everything here is touched on the UI thread only.
// The references stay empty until the controller has arrived (the view may stay empty
// even then); a token of zero means that no handler of that kind is registered.
// The program defines these beside its other owning globals (app/globals.cpp).
#pragma once

#include <WebView2.h>

#include "wil/com.h"

extern wil::com_ptr<ICoreWebView2Controller> g_webviewController;
extern wil::com_ptr<ICoreWebView2> g_webview;
extern EventRegistrationToken g_titleChangedToken;
extern EventRegistrationToken g_webResourceRequestedToken;
