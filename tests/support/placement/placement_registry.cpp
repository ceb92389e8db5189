#include "placement_registry.h"

#include <cstring>
#include <iterator>

#include "wil/resource.h"

bool DeletePlacementKey()
{
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, kPlacementKey);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    const LSTATUS removal = RegDeleteKeyW(HKEY_CURRENT_USER, kPlacementKey);
    return removal == ERROR_SUCCESS || removal == ERROR_FILE_NOT_FOUND;
}

bool PlacementKeyExists()
{
    wil::unique_hkey key;
    return RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

std::optional<RegistryValue> ReadPlacementValue(const wchar_t* name)
{
    RegistryValue value;
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    if (RegGetValueW(
            HKEY_CURRENT_USER, kPlacementKey, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.data.data(), &size)
        != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

bool WritePlacementValue(const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
{
    wil::unique_hkey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, 0, KEY_WRITE, nullptr, key.put(), nullptr)
        != ERROR_SUCCESS) {
        return false;
    }
    return RegSetValueExW(key.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

std::vector<BYTE> DwordBytes(std::int32_t value)
{
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

bool WritePlacementDword(const wchar_t* name, std::int32_t value)
{
    return WritePlacementValue(name, REG_DWORD, DwordBytes(value));
}

void PrintTo(const WindowPlacementValues& values, std::ostream* out)
{
    *out << "{x " << values.x << ", y " << values.y << ", width " << values.width << ", height " << values.height
         << "}";
}

std::optional<WindowPlacementValues> StoredPlacementValues()
{
    std::int32_t fields[std::size(kPlacementValueNames)] = {};
    for (size_t i = 0; i < std::size(kPlacementValueNames); ++i) {
        const std::optional<RegistryValue> value = ReadPlacementValue(kPlacementValueNames[i]);
        if (!value || value->type != REG_DWORD || value->data.size() != sizeof(std::int32_t)) {
            return std::nullopt;
        }
        std::memcpy(&fields[i], value->data.data(), sizeof(std::int32_t));
    }
    return WindowPlacementValues{fields[0], fields[1], fields[2], fields[3]};
}

bool StorePlacementValues(const WindowPlacementValues& values)
{
    const std::int32_t fields[] = {values.x, values.y, values.width, values.height};
    bool stored = true;
    for (size_t i = 0; i < std::size(kPlacementValueNames); ++i) {
        stored = WritePlacementValue(kPlacementValueNames[i], REG_DWORD, DwordBytes(fields[i])) && stored;
    }
    return stored;
}

std::optional<RECT> StoredPlacement()
{
    const std::optional<WindowPlacementValues> values = StoredPlacementValues();
    if (!values) {
        return std::nullopt;
    }
    return RECT{values->x, values->y, values->x + values->width, values->y + values->height};
}

bool StorePlacement(const RECT& rect)
{
    return StorePlacementValues({rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top});
}
