// Where the Windows tests run: under Wine, in the throwaway prefix of a test run that
// installed the stand-in runtime, or on a real Windows machine with the installed
// WebView2 Runtime.
#pragma once

#include <string>

#include "shell_process.h"

// The stand-in's test (engine_location.h), for the tests.
bool RunningUnderWine();

// The path as a program of the host names the file (Node under Wine is a Unix process):
// under Wine its Unix path, on Windows the path itself. Empty when Wine cannot map it.
std::wstring HostPath(const std::wstring& windowsPath);

// Why a test that changes the runtime's registration is skipped on Windows.
inline constexpr char kChangesRuntimeRegistration[]
    = "changes the browser runtime's registration: it runs only in a throwaway Wine prefix and never touches a "
      "real runtime's registration";

// The stand-in's build folder, laid out as a runtime folder (EBWebView\x64\...); empty
// when its library lies elsewhere.
std::wstring StandInRuntimeFolder();

// A shell that is given any of the stand-in's own variables (WEBVIEW_STANDIN_*) needs
// the stand-in. Under Wine the test run installed it where the runtime lives; on
// Windows this adds WEBVIEW2_BROWSER_EXECUTABLE_FOLDER at its build folder, so that
// shell loads it as a fixed-version runtime. Any other shell loads the installed runtime.
// False when the stand-in is needed and its folder is unknown.
bool UseStandInWhereNeeded(EnvironmentOverrides& environment);
