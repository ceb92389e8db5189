// Whether the browser runtime that the shell finds is the stand-in this build made: only
// the stand-in writes the journal (WEBVIEW_STANDIN_JOURNAL) and injects faults
// (WEBVIEW_STANDIN_FAULTS), so tests that need either run only against it.
#pragma once

#include <string>

#include "shell_process.h"

// The stand-in's build folder, laid out as a runtime folder (EBWebView\x64\...); empty
// when its library lies elsewhere.
std::wstring StandInRuntimeFolder();

// A shell that is given any of the stand-in's own variables (WEBVIEW_STANDIN_*) needs
// the stand-in. Under Wine the test run installed it where the runtime lives; on
// Windows this adds WEBVIEW2_BROWSER_EXECUTABLE_FOLDER at its build folder, so that
// shell loads it as a fixed-version runtime. Any other shell loads the installed runtime.
// False when the stand-in is needed and its folder is unknown.
bool UseStandInWhereNeeded(EnvironmentOverrides& environment);

// Empty when the client library that such a case's shell loads has the very bytes of the
// stand-in's build; otherwise the reason it is not the stand-in. Under Wine that is the
// library the loader would take (the fixed-version folder of
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, else the first registered install, per user before
// per machine, stable channel first); on Windows the stand-in's build folder, where
// such a case points its shell (UseStandInWhereNeeded).
std::string WhyTheRuntimeIsNotTheStandin();

// Empty when the stand-in has a browser to start; otherwise why not (on Windows: no
// Chrome or Edge in its standard folder and no WEBVIEW_STANDIN_CHROMIUM).
std::string WhyTheStandinHasNoBrowser();
