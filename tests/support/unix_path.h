// The build knows its programs by their Unix paths; under Wine the root of the Unix
// file system is drive Z:. A program of the host (Node under Wine is a Unix process)
// takes paths in the host's own form.
#pragma once

#include <string>
#include <string_view>

std::wstring WindowsPathFromUnix(std::string_view unixPath);

bool RunningUnderWine();
// The path as a host program names the file: under Wine its Unix path, on Windows the
// path itself. Empty when Wine cannot map it.
std::wstring HostPath(const std::wstring& windowsPath);
