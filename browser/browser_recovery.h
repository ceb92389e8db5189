// What the shell does when one of the browser's processes ends. The page's renderer
// ending leaves an error page in the view: the view reloads the page. The browser
// process ending leaves the controller and the view dead: they are closed and created
// anew in the same window, with the same user agent, request handler and title
// mirroring, on the page the view last showed. A browser that keeps dying is re-created
// a bounded number of times only. The runtime restarts its other processes itself.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <vector>

// Hands over the main window's own message for a browser process's end, before the
// first bring-up: OnProcessFailed posts it to g_hWnd, so that the view is closed and
// created anew from the window's loop (RecreateBrowser), not from within the dead view's
// own event.
void SetBrowserProcessExitedMessage(UINT message);

// At most this many re-creations within the window of time below. One end of the
// browser (a crash, a runtime update, a task manager) is recovered at once, and another
// soon after it too; a browser that ends at every start (a damaged runtime, a policy
// that ends it) would otherwise be started again and again, seconds of work each time
// for nothing: after three within a minute it is left alone, the window stays empty
// until the user closes it. A browser that ends again later, once the minute is over,
// is re-created again.
inline constexpr std::size_t kMaxBrowserRecreations = 3;
inline constexpr ULONGLONG kBrowserRecreationWindowMs = 60'000;

// Whether a re-creation may start at `now`, given when the earlier ones started
// (GetTickCount64 values, the oldest first): fewer than kMaxBrowserRecreations of them
// within the last kBrowserRecreationWindowMs.
bool BrowserRecreationAllowed(const std::vector<ULONGLONG>& recreations, ULONGLONG now);

// Subscribed on every view together with the title mirroring. A renderer that ended
// (RENDER_PROCESS_EXITED) or hangs (RENDER_PROCESS_UNRESPONSIVE): Reload. The browser
// process of the current view ended (BROWSER_PROCESS_EXITED):
// the message handed over (SetBrowserProcessExitedMessage) to g_hWnd. Any other kind:
// nothing.
HRESULT OnProcessFailed(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) noexcept;

// The window's answer to that message: detaches the handlers from the dead view, closes its
// controller, empties the browser references, and, while the bound allows, requests a
// new environment; bring-up then goes to g_lastSource, or to the start URL when the
// view showed no web page. Nothing when no view is up (a re-creation is under way).
void RecreateBrowser();
