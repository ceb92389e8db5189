// Two questions about a file that the loader, the stand-in runtime and the tests all
// ask: whether a path names a file (not a folder), and what the whole file holds.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

inline bool IsFile(const std::wstring& path) noexcept
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Its bytes as they are; nothing when it cannot be opened. Shares every access, so a
// file that its writer still holds open, appends to or removes reads as far as it goes.
inline std::optional<std::string> ReadWholeFile(const std::wstring& path)
{
    const HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    // This layer is below the handle owners of platform/com.
    const std::unique_ptr<void, decltype(&CloseHandle)> file(handle, &CloseHandle);
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    return bytes;
}
