// Which browser runtime a program loads, by the rules of the runtime vendor's own
// loader: the one copy of those rules, which the loader follows, the support tool
// reports and the installer's check asks. Only the environment, the registry and the
// file system are read: nothing is loaded.
//
// A fixed-version folder, when one is named, decides alone: from the variable
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, else the administrator's BrowserExecutableFolder
// policy, else the caller's argument. Otherwise the installed runtimes are tried by
// release channel (stable, beta, dev, canary, internal; reversed by
// WEBVIEW2_RELEASE_CHANNEL_PREFERENCE "1", else by the ReleaseChannelPreference
// policy), each channel's per-machine install before its per-user one.
//
// Policies live under Software\Policies\Microsoft\Edge\WebView2\<policy> in
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, one value per program, named after its
// executable's file name (any case) or "*" for every program. The machine's beats the
// user's, and within a hive the program's own value beats "*".
//
// Each function raises std::bad_alloc when memory runs out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where a fixed-version runtime folder was named.
enum class FixedFolderOrigin { kVariable, kMachinePolicy, kUserPolicy, kArgument };

struct FixedVersionRuntime {
    FixedFolderOrigin origin;
    std::wstring folder; // as named; an argument relative to the program's folder resolved
    std::wstring clientLibrary; // the folder's EBWebView\x64\EmbeddedBrowserWebView.dll; empty when not there
};

struct InstalledRuntime {
    std::wstring version; // the registered folder's last part, e.g. "120.0.2210.91"
    const wchar_t* channel; // "stable", "beta", "dev", "canary" or "internal"
    bool perUser; // registered under HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE
    std::wstring folder; // as registered, without trailing separators
    std::wstring clientLibrary; // the folder's EBWebView\x64\EmbeddedBrowserWebView.dll
};

// The file name of this process's executable ("lumora.exe"); empty when unknown.
std::wstring ProgramFileName();

// The fixed-version runtime that the program of that executable file name gets, when
// a folder is named for it; `argument` is the caller's folder (null or empty: none).
std::optional<FixedVersionRuntime> FindFixedVersionRuntime(std::wstring_view executableName, const wchar_t* argument);

// Every installed runtime whose version and client library the loader accepts, in the
// order it tries them for the program of that executable file name.
std::vector<InstalledRuntime> FindInstalledRuntimes(std::wstring_view executableName);

// The user-data folder the runtime is given: WEBVIEW2_USER_DATA_FOLDER, else the
// UserDataFolder policy, else the caller's `argument`; nullopt when none names one.
std::optional<std::wstring> FindUserDataFolder(std::wstring_view executableName, const wchar_t* argument);
