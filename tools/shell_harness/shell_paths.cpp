#include "shell_paths.h"

#include "unix_path.h"

std::wstring ShellPath()
{
    return WindowsPathFromUnix(LUMORA_SHELL_PATH);
}

std::wstring IdentityToolPath()
{
    return WindowsPathFromUnix(LUMORA_IDENTITY_TOOL_PATH);
}
