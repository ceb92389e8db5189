// Files and folders of one test or run under the system's temporary folder.
#pragma once

#include <string>

// A new empty file with a unique name that begins with `prefix` (three characters are
// used); empty on failure.
std::wstring NewTemporaryFile(const wchar_t* prefix);
// A new empty folder, named as NewTemporaryFile names files; empty on failure.
std::wstring NewTemporaryFolder(const wchar_t* prefix);
// Best effort: a browser that is still closing may hold a file for a moment longer.
void RemoveFolderTree(const std::wstring& folder);
