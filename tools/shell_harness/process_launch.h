// CreateProcessW with explicit standard handles, and no other handle of ours inherited:
// under Wine a child otherwise keeps our Unix stdio, so a reader of our output would
// wait for the child's end too.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "wil/resource.h"

struct LaunchedProcess {
    wil::unique_handle process;
    DWORD id = 0;
};

// `environment` is a CREATE_UNICODE_ENVIRONMENT block, or null for ours. A null standard
// handle becomes the NUL device. A show command goes into the start-up information
// (STARTF_USESHOWWINDOW); without one the child's first ShowWindow gets SW_SHOWDEFAULT.
// `arguments` follow the quoted program on the command line, as they are. A Unix program
// under Wine comes back without a process handle or id: Wine gives it none.
std::optional<LaunchedProcess> LaunchProcess(const std::wstring& program, wchar_t* environment, HANDLE input,
    HANDLE output, HANDLE error, DWORD creationFlags, std::optional<WORD> showCommand = std::nullopt,
    const std::wstring& arguments = {});
