// The user agent from the system probes, for the shell's UI thread: the probes that read
// WMI run on a worker thread, and the UI thread never waits for it.
#pragma once

#include <windows.h>

#include <string>

// Starts the processor and machine-model probes, in this order, on a worker thread of
// their own: that thread is in no COM apartment, so each WMI query joins the
// multithreaded one for its duration even when the caller's thread is a single-threaded
// apartment. Once both values are in, the worker posts `message` to `window`. The shell
// calls it once its window is painted and the browser environment requested, so that
// the first, slow WMI query overlaps the runtime's start-up and holds up neither the
// window nor the loader. Call it, and the two functions below, on one thread.
void StartUserAgentProbes(HWND window, UINT message);

// True once the worker has delivered both of its values, and when none was started
// (nothing will come then).
bool UserAgentProbesFinished();

// The user agent composed now, without waiting: the operating-system and memory labels
// probed on the calling thread (they need no WMI), the worker's processor and model
// where it has delivered them, and "-", a failed probe, where it has not.
std::wstring ComposeUserAgentSoFar();
