// The shell's owning globals. Everything here is touched on the UI thread only. The
// window handle is written once by WinMain (null when creation failed). The browser
// globals are set on each bring-up: the first one, and each re-creation after the
// browser process ended (browser_recovery.h).
//
// While a view is up: the browser references are set (the view may stay empty even
// then); a token of zero means that no handler of that kind is registered on that view;
// the user agent is empty until BuildUserAgent has run. Bring-up awaits the user agent
// only between the controller's arrival and the probes' end or the end of the wait for
// them, and only while the window exists.
//
// Between a browser process's end and the new controller's arrival: the dead controller
// is closed and both references are empty (WM_SIZE and WM_DESTROY skip the browser), all
// three tokens are zero (the dead view's handlers are gone with it), the user agent
// keeps the one composed at the first bring-up, which the new view gets as it is, and
// g_lastSource holds the address that the new view goes to. When no re-creation is
// allowed any more, this state lasts until the window closes.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <string>
#include <vector>

#include "wil/com.h"

extern HWND g_hWnd;

extern wil::com_ptr<ICoreWebView2Controller> g_webviewController;
extern wil::com_ptr<ICoreWebView2> g_webview;
extern std::wstring g_userAgent;

extern EventRegistrationToken g_titleChangedToken;
extern EventRegistrationToken g_webResourceRequestedToken;
extern EventRegistrationToken g_processFailedToken;

extern bool g_bringUpAwaitsUserAgent;

// The address of the last document whose title reached the caption (the view cannot be
// asked once its browser has gone); empty until the first one.
extern std::wstring g_lastSource;
// When (GetTickCount64) each re-creation of the browser started, the oldest first; only
// those within the bound's window are kept.
extern std::vector<ULONGLONG> g_browserRecreations;
