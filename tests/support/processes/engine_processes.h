// Ending the engine's processes from a test as a crash or a task manager ends them: a
// signal of the host to the processes of one browser, the one on the test's own
// user-data folder, and no other. The engine is a program of the host (under Wine a
// Unix process), so the host's own shell sends the signal.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

// Runs a command of the host's shell (which cannot be waited for under Wine) and waits
// until it has finished; a failure when it ends with a status other than 0. The command
// holds no double quotes.
::testing::AssertionResult RunHostCommand(const std::wstring& command);

// Kills (SIGKILL) every renderer of the browser on the folder: its pages' targets crash.
::testing::AssertionResult KillBrowserRenderers(const std::wstring& userDataFolder);
// Kills (SIGKILL) the browser process on the folder, as its profile lock names it; its
// other processes end with it.
::testing::AssertionResult KillBrowserProcess(const std::wstring& userDataFolder);

// The DevTools path of the browser that runs on the folder (the second line of its
// DevToolsActivePort): every start of a browser has a new one.
std::optional<std::wstring> BrowserDevToolsPath(const std::wstring& userDataFolder);

// The host's processes that run on the folder (the browser and its helpers), by their
// process ids: none once its browser has ended.
std::vector<std::wstring> EngineProcessesOn(const std::wstring& folder);
// Polls until no process runs on the folder, for at most 15 s; the processes still
// running then.
std::vector<std::wstring> EngineProcessesLeftOn(const std::wstring& folder);
