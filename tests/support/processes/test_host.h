// Where the Windows tests run: under Wine (whose host is a Unix system with programs of
// its own), or on a real Windows machine.
#pragma once

#include <string>

// The stand-in's test (engine_location.h), for the tests.
bool RunningUnderWine();

// The path as a program of the host names the file (Node under Wine is a Unix process):
// under Wine its Unix path, on Windows the path itself. Empty when Wine cannot map it.
std::wstring HostPath(const std::wstring& windowsPath);
