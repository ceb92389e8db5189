#include "temporary_files.h"

#include <windows.h>

#include "wil/resource.h"

namespace {

void CloseSearch(HANDLE search)
{
    FindClose(search);
}

using unique_find = wil::unique_any<HANDLE, CloseSearch>;

} // namespace

std::wstring NewTemporaryFile(const wchar_t* prefix)
{
    wchar_t directory[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, directory) || !GetTempFileNameW(directory, prefix, 0, file)) {
        return {};
    }
    return file;
}

std::wstring NewTemporaryFolder(const wchar_t* prefix)
{
    const std::wstring name = NewTemporaryFile(prefix);
    // The unique name becomes a folder.
    if (name.empty() || !DeleteFileW(name.c_str()) || !CreateDirectoryW(name.c_str(), nullptr)) {
        return {};
    }
    return name;
}

void RemoveFolderTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found{};
    const HANDLE first = FindFirstFileW((folder + L"\\*").c_str(), &found);
    const unique_find search(first == INVALID_HANDLE_VALUE ? nullptr : first);
    if (search) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolderTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search.get(), &found));
    }
    RemoveDirectoryW(folder.c_str());
}
