// The shell's owning globals. Everything here is touched on the UI thread only. The
// window handle is written once by WinMain (null when creation failed); the browser
// references stay empty until the controller has arrived (the view may stay empty even
// then); a token of zero means that no handler of that kind is registered; the user
// agent is empty until BuildUserAgent has run. Bring-up awaits the user agent only
// between the controller's arrival and the probes' end or the end of the wait for them,
// and only while the window exists.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <string>

#include "wil/com.h"

extern HWND g_hWnd;

extern wil::com_ptr<ICoreWebView2Controller> g_webviewController;
extern wil::com_ptr<ICoreWebView2> g_webview;
extern std::wstring g_userAgent;

extern EventRegistrationToken g_titleChangedToken;
extern EventRegistrationToken g_webResourceRequestedToken;

extern bool g_bringUpAwaitsUserAgent;
