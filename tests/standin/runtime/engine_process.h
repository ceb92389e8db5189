// The engine's process on a user-data folder: where the folder is, the command line
// that starts a headless Chromium on it, the start itself, the folder's
// DevToolsActivePort by which a running browser is found, and the marks and holds of
// the environments that use it.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include <wil/resource.h>

#include "runtime_config.h"

namespace webview_standin {

// The user-data folder: the one given, else WEBVIEW2_USER_DATA_FOLDER, else
// "<folder of the exe>\<exe name>.WebView2".
std::wstring ResolveUserDataFolder(const wchar_t* given, const RuntimeConfig& config);

// Creates the folder with its parents; E_ACCESSDENIED when it cannot, as the runtime says.
HRESULT CreateUserDataFolder(const std::wstring& folder);

struct ActivePort {
    unsigned port = 0;
    std::wstring path;
};

// <folder>\DevToolsActivePort: the port on the first line, the browser's path on the
// second; nothing while no browser has written it.
std::optional<ActivePort> ReadActivePort(const std::wstring& folder);

// Starts a browser on the folder; false, with the Win32 error, when it cannot be started.
bool StartBrowserProcess(const RuntimeConfig& config, const std::wstring& folder, DWORD& error);

// This environment's mark among the folder's users; null when it cannot be made.
wil::unique_hfile MarkUser(const std::wstring& folder);

// Whether another environment holds its mark on the folder.
bool OthersUse(const std::wstring& folder);

// This environment's hold on the folder's engine, taken before it joins or starts one,
// for the ends in which the environment never lets go: under Wine the folder's users'
// pipe, a FIFO of the host's in the Wine prefix's folder, open for writing. The engine reads that FIFO as its
// DevTools pipe and ends itself once its last writer is gone; a process's handles close
// with it however it ends (a crash, TerminateProcess, the display going away), so no
// engine outlives its last user and no code of the user needs to run at its end. Null,
// with the Win32 error, when it cannot be taken; on Windows there is nothing to hold.
wil::unique_hfile HoldEngine(const RuntimeConfig& config, const std::wstring& folder);

} // namespace webview_standin
