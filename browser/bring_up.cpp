#include "browser/bring_up.h"

#include <string>

#include <wrl/event.h>

#include "browser/shell_globals.h"
#include "browser/keyboard_focus.h"
#include "browser/loading_page.h"
#include "browser/user_agent_application.h"
#include "build_settings.h"
#include "identity/user_agent_win.h"
#include "wil/resource.h"

using Microsoft::WRL::Callback;

namespace {

void StopWaitingForUserAgent()
{
    if (g_bringUpAwaitsUserAgent) {
        g_bringUpAwaitsUserAgent = false;
        KillTimer(g_hWnd, kUserAgentWaitTimer);
    }
}

// The rest of bring-up, once the view is there and the user agent can be composed.
void ApplyUserAgentAndNavigate()
{
    // The user agent is in place before the first request leaves.
    BuildUserAgent();
    SetUserAgentWithFallback(g_webview);

    // Registered before the first navigation, so the loading page's title is mirrored too.
    {
        const auto handler = Callback<ICoreWebView2DocumentTitleChangedEventHandler>(OnDocumentTitleChanged);
        if (handler) {
            g_webview->add_DocumentTitleChanged(handler.Get(), &g_titleChangedToken);
        }
    }

    const std::wstring page = LoadLoadingPageHtml();
    if (!page.empty()) {
        g_webview->NavigateToString(page.c_str());
    } else {
        g_webview->Navigate(kStartUrl);
    }
}

} // namespace

void StartUserAgentProbesForMainWindow()
{
    StartUserAgentProbes(g_hWnd, kUserAgentProbesFinishedMessage);
}

void ResumeBringUp()
{
    if (!g_bringUpAwaitsUserAgent) {
        return;
    }
    StopWaitingForUserAgent();
    ApplyUserAgentAndNavigate();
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
    // user agent waits for its values, but not beyond the bound.
    if (UserAgentProbesFinished()) {
        ApplyUserAgentAndNavigate();
    } else if (SetTimer(g_hWnd, kUserAgentWaitTimer, kUserAgentWaitMilliseconds, nullptr) != 0) {
        g_bringUpAwaitsUserAgent = true;
    } else {
        ApplyUserAgentAndNavigate();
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
    return S_OK;
}
