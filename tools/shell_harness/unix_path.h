// The build knows its programs by their Unix paths; under Wine the root of the Unix
// file system is drive Z:. A build made on Windows knows them by paths with a drive.
#pragma once

#include <string>
#include <string_view>

std::wstring WindowsPathFromUnix(std::string_view unixPath);
