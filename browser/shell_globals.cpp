// Defined together in one unit so that their order of destruction at exit is fixed: the
// user agent first, then the view, then the controller (which is never closed at exit;
// releasing the last reference is all it gets).
#include "browser/shell_globals.h"

HWND g_hWnd = nullptr;

wil::com_ptr<ICoreWebView2Controller> g_webviewController;
wil::com_ptr<ICoreWebView2> g_webview;
std::wstring g_userAgent;

EventRegistrationToken g_titleChangedToken{};
EventRegistrationToken g_webResourceRequestedToken{};
EventRegistrationToken g_processFailedToken{};

bool g_bringUpAwaitsUserAgent = false;

std::wstring g_lastSource;
std::vector<ULONGLONG> g_browserRecreations;
