#include "identity/memory_probe.h"

#include <windows.h>

#include "identity/missing_value.h"

static_assert(sizeof(MEMORYSTATUSEX) == 64);

std::wstring GetMemoryLabel()
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) {
        return std::wstring(kMissingValue);
    }
    return MemoryLabel(status.ullTotalPhys);
}
