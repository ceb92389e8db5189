// The one top-level window of the shell: its class, its creation and its procedure.
#pragma once

#include <windows.h>

#include <optional>

#include "app/window_placement.h"
#include "window_class.h"

inline constexpr wchar_t kInitialCaption[] = L"Tarnholt";

// The window's own ids for the user agent's probes, which bring-up is given: the probes'
// worker posts this message once its values are in, and this timer ends the wait for them.
inline constexpr UINT kUserAgentProbesFinishedMessage = WM_APP + 1;
inline constexpr UINT_PTR kUserAgentWaitTimer = 1;
// The window's own id for a browser process's end, which the recovery is given: it posts
// this message, and the window re-creates the browser from its loop.
inline constexpr UINT kBrowserProcessExitedMessage = WM_APP + 2;

// Registers the class "Lumora" with MainWndProc; the result is not examined, since a
// failed registration shows as a failed creation.
void RegisterMainWindowClass(HINSTANCE instance);

// A normal window with exactly the given rectangle, or a maximised one at the system's
// default position without one. Null when creation fails.
HWND CreateMainWindow(HINSTANCE instance, const std::optional<WindowPlacement>& placement);

// The command for the window's first ShowWindow. SW_SHOWNORMAL and SW_SHOWDEFAULT, what
// shortcuts and shells pass, would restore the maximised default window, so it is shown
// with SW_SHOWMAXIMIZED instead; any other command, and every window at a placement, is
// shown with the process's own.
int FirstShowCommand(bool atPlacement, int showCommand);

// Keeps the browser view on the client area (WM_SIZE); moves the keyboard focus into
// the page whenever the window takes it (WM_SETFOCUS, which activation brings); resumes
// bring-up when the user agent's probes are done or the wait for them is over;
// re-creates the browser when its process has ended (kBrowserProcessExitedMessage);
// saves the placement when Windows logs off, restarts or shuts down (WM_ENDSESSION with
// wParam TRUE: the process ends without WM_DESTROY); on WM_DESTROY saves the placement,
// detaches the browser handlers and ends the message loop. WM_QUERYENDSESSION is the
// default procedure's: the shell never holds up a log-off.
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
