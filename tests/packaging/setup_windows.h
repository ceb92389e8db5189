// The windows of a running installer or uninstaller, found from outside as a user
// meets them: NSIS's wizard (a dialog holding the current page as a child dialog), its
// message boxes, and the controls on them by their text.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "job_process.h"
#include "wait_until.h"

std::wstring ControlText(HWND window);

// The first of the window and its descendants whose class and text match (an empty
// class matches any); null when none does.
HWND FindControl(HWND window, std::wstring_view className, const std::function<bool(const std::wstring&)>& text);
// A descendant button whose text, without the "&" of its access key, is `text`.
HWND FindButton(HWND window, std::wstring_view text);

// The visible top-level windows of the job's processes.
std::vector<HWND> VisibleWindowsOf(const JobProcess& job);
// The wizard: a top-level window that holds a page (a child dialog).
bool IsWizard(HWND window);
// A message box, or any other dialog without pages, with a text control containing `text`.
bool IsMessageWith(HWND window, std::wstring_view text);

// Polls the job's windows until `match` takes one, or the timeout passes (null then).
HWND WaitForWindow(const JobProcess& job, const std::function<bool(HWND)>& match, std::chrono::milliseconds timeout);

// Presses a dialog's button as a click would (a command from an enabled button).
bool PressButton(HWND dialog, int id);
