// The values of one registry key, kept so that a test can compare them later or put
// the key back as it found it. Values only: the keys kept this way have no subkeys.
#pragma once

#include <windows.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

struct NamedRegistryValue {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;

    bool operator==(const NamedRegistryValue&) const = default;
};

struct RegistryKeySnapshot {
    // Nothing when the key does not exist; the values sorted by name otherwise.
    std::optional<std::vector<NamedRegistryValue>> values;

    bool operator==(const RegistryKeySnapshot&) const = default;
};

void PrintTo(const NamedRegistryValue& value, std::ostream* out);
void PrintTo(const RegistryKeySnapshot& snapshot, std::ostream* out);

RegistryKeySnapshot TakeSnapshot(HKEY root, const std::wstring& path);
// Deletes the key and, when the snapshot holds it, writes it again with those values.
bool RestoreSnapshot(HKEY root, const std::wstring& path, const RegistryKeySnapshot& snapshot);
