// Which browser runtime a program loads, by the rules of the runtime vendor's newest
// loader (1.0.3800.47): the one copy of those rules, which the loader follows, the
// support tool reports and the installer's check asks. Only the environment, the
// registry and the file system are read: nothing is loaded. How each option is read
// and which of its places decides is runtime_options.h's.
//
// A fixed-version folder, when one is named, decides alone: from the variable
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, else the administrator's BrowserExecutableFolder
// policy, else the caller's argument; a relative one is the program's folder's.
// Otherwise the installed runtimes are tried by release channel (stable, beta, dev,
// canary, internal; least stable first when the channel search kind, or without one the
// channel preference, reads as 1), only the channels the ReleaseChannels filter lets
// through, each channel's per-machine install before its per-user one.
//
// Policies live under Software\Policies\Microsoft\Edge\WebView2\<policy> in
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, one value per program, named after its
// executable's file name (any case) or "*" for every program. The first place that
// holds a value decides, even an empty one, and hides the places after it.
//
// Each function raises std::bad_alloc when memory runs out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program a runtime is chosen for: its executable's file name, for which the
// policies are read, and the folder it runs from, against which a relative folder is
// resolved.
struct RuntimeProgram {
    std::wstring folder;
    std::wstring fileName; // "lumora.exe"
};

// This process's executable; both parts empty when unknown.
RuntimeProgram ThisProgram();

// The program whose executable is at `path` ("C:\...\lumora.exe").
RuntimeProgram ProgramAt(std::wstring_view path);

// Where a fixed-version runtime folder was named.
enum class FixedFolderOrigin { kVariable, kMachinePolicy, kUserPolicy, kArgument };

struct FixedVersionRuntime {
    FixedFolderOrigin origin;
    std::wstring folder; // as named, a relative one inside the program's folder
    std::wstring clientLibrary; // the folder's EBWebView\x64\EmbeddedBrowserWebView.dll; empty when not there
};

struct InstalledRuntime {
    std::wstring version; // the numbers the registered folder's last part reads as, e.g. "120.0.2210.91"
    const wchar_t* channel; // "stable", "beta", "dev", "canary" or "internal"
    bool perUser; // registered under HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE
    std::wstring folder; // as registered, without trailing separators
    std::wstring clientLibrary; // the folder's EBWebView\x64\EmbeddedBrowserWebView.dll
};

// The fixed-version runtime that the program gets, when a folder is named for it;
// `argument` is the caller's folder (null or empty: none).
std::optional<FixedVersionRuntime> FindFixedVersionRuntime(const RuntimeProgram& program, const wchar_t* argument);

// Every installed runtime whose version and client library the loader accepts, in the
// order it tries them for the program.
std::vector<InstalledRuntime> FindInstalledRuntimes(const RuntimeProgram& program);

// The user-data folder the runtime is given: WEBVIEW2_USER_DATA_FOLDER (even empty),
// else the UserDataFolder policy (an empty or unreadable value: none), else the caller's
// `argument`; nullopt when none names one.
std::optional<std::wstring> FindUserDataFolder(const RuntimeProgram& program, const wchar_t* argument);
