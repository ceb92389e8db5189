#include "placement_registry.h"

#include <cstring>
#include <iterator>

bool DeletePlacementKey()
{
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, kPlacementKey);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    const LSTATUS removal = RegDeleteKeyW(HKEY_CURRENT_USER, kPlacementKey);
    return removal == ERROR_SUCCESS || removal == ERROR_FILE_NOT_FOUND;
}

std::optional<RegistryValue> ReadPlacementValue(const wchar_t* name)
{
    RegistryValue value;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    if (RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type,
                     value.data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

bool WritePlacementValue(const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status = RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

std::vector<BYTE> DwordBytes(std::int32_t value)
{
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

std::optional<RECT> StoredPlacement()
{
    std::int32_t fields[std::size(kPlacementValueNames)] = {};
    for (size_t i = 0; i < std::size(kPlacementValueNames); ++i) {
        const std::optional<RegistryValue> value = ReadPlacementValue(kPlacementValueNames[i]);
        if (!value || value->type != REG_DWORD || value->data.size() != sizeof(std::int32_t)) {
            return std::nullopt;
        }
        std::memcpy(&fields[i], value->data.data(), sizeof(std::int32_t));
    }
    return RECT{fields[0], fields[1], fields[0] + fields[2], fields[1] + fields[3]};
}

bool StorePlacement(const RECT& rect)
{
    const std::int32_t fields[] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    bool stored = true;
    for (size_t i = 0; i < std::size(kPlacementValueNames); ++i) {
        stored = WritePlacementValue(kPlacementValueNames[i], REG_DWORD, DwordBytes(fields[i])) && stored;
    }
    return stored;
}
