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
// zeroes their tokens. The request filter stays. A bring-up that waits for the user
// agent's probes waits no more.
void DetachBrowserHandlers();

// The probes' worker posts this message to the main window once its values are in.
inline constexpr UINT kUserAgentProbesFinishedMessage = WM_APP + 1;
// The main window's timer that ends the wait for the probes.
inline constexpr UINT_PTR kUserAgentWaitTimer = 1;
// How long bring-up waits for the probes once the view is there. The probes take
// milliseconds and are done long before the runtime delivers its controller; only a
// slow WMI makes the view wait, and a machine just started may need a few seconds for
// its first query while the service starts. Beyond that a field is given up ("-")
// rather than keeping the user from the site.
inline constexpr UINT kUserAgentWaitMilliseconds = 5000;

// Starts the user agent's probes; their worker reports to g_hWnd.
void StartUserAgentProbesForMainWindow();
// Goes on with a bring-up that waits for the probes: the worker's message has come, or
// the wait is over. Nothing when bring-up is not waiting.
void ResumeBringUp();

// Requests a controller hosted in g_hWnd.
HRESULT OnEnvironmentCompleted(HRESULT errorCode, ICoreWebView2Environment* environment) noexcept;

// Stores the controller and its view, sizes the view and, when the window is in front,
// gives the page the keyboard (MoveFocusIntoBrowser); then, once the probes are done
// or the wait for them is over (ResumeBringUp), applies the user agent, subscribes the
// title mirroring and starts the first navigation.
HRESULT OnControllerCompleted(HRESULT errorCode, ICoreWebView2Controller* controller) noexcept;

// Copies the sender's document title into the caption of g_hWnd.
HRESULT OnDocumentTitleChanged(ICoreWebView2* sender, IUnknown* args) noexcept;
