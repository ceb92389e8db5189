// Where the build put the programs under test, as Windows paths.
#pragma once

#include <string>

std::wstring ShellPath();
std::wstring IdentityToolPath();
