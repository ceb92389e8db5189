// Handlers that bring the browser view up inside the main window and mirror each page
// title into its caption. Each runs on the UI thread from within the message loop and
// returns S_OK in every case.
#pragma once

#include <WebView2.h>

// Requests a controller hosted in g_hWnd.
HRESULT OnEnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* environment) noexcept;

// Stores the controller and its view, sizes the view, applies the user agent, subscribes
// the title mirroring and starts the first navigation.
HRESULT OnControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* controller) noexcept;

// Copies the sender's document title into the caption of g_hWnd.
HRESULT OnDocumentTitleChanged(ICoreWebView2* sender, IUnknown* args) noexcept;
