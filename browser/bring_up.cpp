#include "browser/bring_up.h"

#include <string>

#include <wrl/event.h>

#include "browser/browser_recovery.h"
#include "browser/keyboard_focus.h"
#include "browser/loading_page.h"
#include "browser/shell_globals.h"
#include "browser/user_agent_application.h"
#include "build_settings.h"
#include "identity/user_agent_win.h"
#include "wil/resource.h"

using Microsoft::WRL::Callback;

namespace {

// The main window's timer for the wait, as StartUserAgentProbesForMainWindow was given it.
UINT_PTR g_userAgentWaitTimer = 0;

void StopWaitingForUserAgent()
{
    if (g_bringUpAwaitsUserAgent) {
        g_bringUpAwaitsUserAgent = false;
        KillTimer(g_hWnd, g_userAgentWaitTimer);
    }
}

// The rest of bring-up, once the view is there and the user agent can be composed: the
// user agent, the view's events and the first navigation, to the loading page on the
// first bring-up and back to the last page after a re-creation.
void ApplyUserAgentSubscribeEventsAndNavigate()
{
    // The user agent is in place before the first request leaves. It is composed once:
    // a re-created view gets the same one.
    if (g_userAgent.empty()) {
        BuildUserAgent();
    }
    SetUserAgentWithFallback(g_webview);

    // Registered before the first navigation, so the loading page's title is mirrored too.
    {
        const auto handler = Callback<ICoreWebView2DocumentTitleChangedEventHandler>(OnDocumentTitleChanged);
        if (handler) {
            g_webview->add_DocumentTitleChanged(handler.Get(), &g_titleChangedToken);
        }
    }
    {
        const auto handler = Callback<ICoreWebView2ProcessFailedEventHandler>(OnProcessFailed);
        if (handler) {
            g_webview->add_ProcessFailed(handler.Get(), &g_processFailedToken);
        }
    }

    if (!g_lastSource.empty()) {
        g_webview->Navigate(g_lastSource.c_str());
        return;
    }
    const std::wstring page = LoadLoadingPageHtml();
    if (!page.empty()) {
        g_webview->NavigateToString(page.c_str());
    } else {
        g_webview->Navigate(kStartUrl);
    }
}

} // namespace

void StartUserAgentProbesForMainWindow(UINT finishedMessage, UINT_PTR waitTimer)
{
    g_userAgentWaitTimer = waitTimer;
    StartUserAgentProbes(g_hWnd, finishedMessage);
}

void ResumeBringUp()
{
    if (!g_bringUpAwaitsUserAgent) {
        return;
    }
    StopWaitingForUserAgent();
    ApplyUserAgentSubscribeEventsAndNavigate();
}

void RequestBrowserEnvironment()
{
    // The loader's defaults for the runtime, its user-data folder and its options; the
    // loader keeps its own reference to the handler while it needs one.
    const auto handler = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(OnEnvironmentCompleted);
    if (handler) {
        CreateCoreWebView2EnvironmentWithOptions(nullptr, nullptr, nullptr, handler.Get());
    }
}

void FitBrowserToClientArea(HWND window)
{
    if (g_webviewController) {
        RECT bounds{};
        GetClientRect(window, &bounds);
        g_webviewController->put_Bounds(bounds);
    }
}

void DetachBrowserHandlers()
{
    StopWaitingForUserAgent();
    if (!g_webview) {
        return;
    }
    if (g_webResourceRequestedToken.value != 0) {
        g_webview->remove_WebResourceRequested(g_webResourceRequestedToken);
        g_webResourceRequestedToken = {};
    }
    if (g_titleChangedToken.value != 0) {
        g_webview->remove_DocumentTitleChanged(g_titleChangedToken);
        g_titleChangedToken = {};
    }
    if (g_processFailedToken.value != 0) {
        g_webview->remove_ProcessFailed(g_processFailedToken);
        g_processFailedToken = {};
    }
}

HRESULT OnEnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* environment) noexcept
{
    if (FAILED(errorCode) || environment == nullptr) {
        return S_OK;
    }
    // The environment keeps its own reference to the handler for as long as it needs it.
    const auto handler = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(OnControllerCompleted);
    if (handler) {
        environment->CreateCoreWebView2Controller(g_hWnd, handler.Get());
    }
    return S_OK;
}

HRESULT OnControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* controller) noexcept
{
    if (FAILED(errorCode) || controller == nullptr) {
        return S_OK;
    }
    g_webviewController = wil::com_ptr<ICoreWebView2Controller>(controller);
    g_webview.reset();
    g_webviewController->get_CoreWebView2(g_webview.put());

    FitBrowserToClientArea(g_hWnd);
    // The window took the focus before the view was there.
    MoveFocusIntoBrowser(g_hWnd);

    // Everything from here on works on the view; without one, the window stays empty.
    if (!g_webview) {
        return S_OK;
    }

    // The window goes on handling its messages while the probes' worker is at work; the
    // user agent waits for its values, but not beyond the bound. A re-created view has
    // the user agent composed already.
    if (!g_userAgent.empty() || UserAgentProbesFinished()) {
        ApplyUserAgentSubscribeEventsAndNavigate();
    } else if (SetTimer(g_hWnd, g_userAgentWaitTimer, kUserAgentWaitMilliseconds, nullptr) != 0) {
        g_bringUpAwaitsUserAgent = true;
    } else {
        ApplyUserAgentSubscribeEventsAndNavigate();
    }
    return S_OK;
}

HRESULT OnDocumentTitleChanged(ICoreWebView2* sender, IUnknown*) noexcept
{
    if (sender == nullptr) {
        return S_OK;
    }
    // The holder frees what the browser handed out, also after a failed call.
    wil::unique_cotaskmem_string title;
    if (SUCCEEDED(sender->get_DocumentTitle(title.put())) && title) {
        SetWindowTextW(g_hWnd, title.get());
    }
    // The page to come back to should the browser end: once it has gone, its view
    // cannot be asked any more.
    wil::unique_cotaskmem_string source;
    if (SUCCEEDED(sender->get_Source(source.put())) && source) {
        g_lastSource = source.get();
    }
    return S_OK;
}
