// The installed browser runtimes, found by the loader's rules: the loader tries them in
// this order, and the support tool names the one the shell would load.
#pragma once

#include <string>
#include <vector>

struct InstalledRuntime {
    std::wstring version; // the registered folder's last part, e.g. "120.0.2210.91"
    const wchar_t* channel; // "stable", "beta", "dev" or "canary"
    bool perUser; // registered under HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE
    std::wstring folder; // as registered, without trailing separators
    std::wstring clientLibrary; // the folder's EBWebView\x64\EmbeddedBrowserWebView.dll
};

// Every registered runtime from version x.x.622.x on whose client library is present,
// in the documented order: by release channel (stable, beta, dev, canary; reversed when
// WEBVIEW2_RELEASE_CHANNEL_PREFERENCE is "1"), the per-user install before the
// per-machine one of each channel. Only the registry and the file system are read:
// nothing is loaded. Raises std::bad_alloc when memory runs out.
std::vector<InstalledRuntime> FindInstalledRuntimes();
