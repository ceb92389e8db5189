/*
 * Reads the values of a registry key into memory, prints them, and writes them back. TakeSnapshot
 * and RestoreSnapshot share one convention: an absent list means no key, while an empty list means
 * a key without values.
 */
#include "registry_snapshot.h"

#include <algorithm>

#include "text/utf8.h"

void PrintTo(const NamedRegistryValue& value, std::ostream* out)
{
    *out << Utf8FromWide(value.name) << " (type " << value.type << ", " << value.data.size() << " bytes:";
    // Cast to int so that bytes print as numbers, not characters: a type 4 value named Flag
    // holding 1 gives "Flag (type 4, 4 bytes: 1 0 0 0)".
    for (BYTE byte : value.data) {
        *out << ' ' << static_cast<int>(byte);
    }
    *out << ')';
}

void PrintTo(const RegistryKeySnapshot& snapshot, std::ostream* out)
{
    if (!snapshot.values) {
        *out << "(no key)";
        return;
    }
    *out << '{';
    for (const NamedRegistryValue& value : *snapshot.values) {
        *out << ' ';
        PrintTo(value, out);
    }
    *out << " }";
}

RegistryKeySnapshot TakeSnapshot(HKEY root, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<NamedRegistryValue> values;
    for (DWORD index = 0;; ++index) {
        // Names are at most 16383 characters; the data is read in a second call once
        // its size is known.
        std::wstring name(16384, L'\0');
        // Reset on each round, because the call replaces the capacity with the length of the name
        // found.
        DWORD nameLength = static_cast<DWORD>(name.size());
        NamedRegistryValue value;
        DWORD size = 0;
        if (RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &value.type, nullptr, &size)
            != ERROR_SUCCESS) {
            break;
        }
        name.resize(nameLength);
        value.name = name;
        value.data.resize(size);
        if (RegQueryValueExW(key, value.name.c_str(), nullptr, &value.type, value.data.data(), &size)
            == ERROR_SUCCESS) {
            value.data.resize(size);
            values.push_back(std::move(value));
        }
    }
    RegCloseKey(key);
    // Enumeration follows no guaranteed order, and snapshots compare element by element, so
    // sorting makes equal keys compare equal.
    std::sort(values.begin(), values.end(),
        [](const NamedRegistryValue& a, const NamedRegistryValue& b) { return a.name < b.name; });
    return {std::move(values)};
}

bool RestoreSnapshot(HKEY root, const std::wstring& path, const RegistryKeySnapshot& snapshot)
{
    const LSTATUS removed = RegDeleteTreeW(root, path.c_str());
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    // Not-found is accepted here too, since the tree deletion may already have taken the key
    // itself.
    const LSTATUS keyRemoved = RegDeleteKeyW(root, path.c_str());
    if (keyRemoved != ERROR_SUCCESS && keyRemoved != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    // With no key recorded, the deletion was the whole restore; an empty list goes on and creates
    // a bare key.
    if (!snapshot.values) {
        return true;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool written = true;
    for (const NamedRegistryValue& value : *snapshot.values) {
        // The call stands before `&& written`, so a failure does not stop later writes: if the
        // second of three values fails, the third is still written and the result is false.
        written = RegSetValueExW(
                      key, value.name.c_str(), 0, value.type, value.data.data(), static_cast<DWORD>(value.data.size()))
                == ERROR_SUCCESS
            && written;
    }
    RegCloseKey(key);
    return written;
}
