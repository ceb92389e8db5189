// Handlers that bring the browser view up inside the main window and mirror each page
// title into its caption. Each runs on the UI thread from within the message loop and
// returns S_OK in every case.
#pragma once

#include <WebView2.h>

// What the main window asks of the browser: requesting the environment once the window
// is shown (the rest follows from the handlers below), keeping the view on the client
// area, and detaching the handlers when the window goes.
void RequestBrowserEnvironment();
// Sets the controller's bounds to the window's client area; nothing before the
// controller has arrived.
void FitBrowserToClientArea(HWND window);
// Removes the request handler and then the title handler, each only if registered, and
// zeroes their tokens. The request filter stays.
void DetachBrowserHandlers();

// Requests a controller hosted in g_hWnd.
HRESULT OnEnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* environment) noexcept;

// Stores the controller and its view, sizes the view, applies the user agent, subscribes
// the title mirroring and starts the first navigation.
HRESULT OnControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* controller) noexcept;

// Copies the sender's document title into the caption of g_hWnd.
HRESULT OnDocumentTitleChanged(ICoreWebView2* sender, IUnknown* args) noexcept;
