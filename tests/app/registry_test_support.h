// Direct access to the placement key for the tests: they delete it first and write
// values of any type and size into it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

inline constexpr wchar_t kPlacementKey[] = L"Software\\Tarnholt";

inline void DeletePlacementKey()
{
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kPlacementKey);
}

inline bool PlacementKeyExists()
{
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

inline void WriteRawValue(const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
{
    ::RegSetKeyValueW(HKEY_CURRENT_USER, kPlacementKey, name, type, data.data(),
        static_cast<DWORD>(data.size()));
}

inline std::vector<BYTE> DwordBytes(std::uint32_t value)
{
    return {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16),
        static_cast<BYTE>(value >> 24)};
}

inline void WriteDword(const wchar_t* name, std::int32_t value)
{
    WriteRawValue(name, REG_DWORD, DwordBytes(static_cast<std::uint32_t>(value)));
}

struct RawValue {
    DWORD type;
    std::vector<BYTE> data;
};

inline std::optional<RawValue> ReadRawValue(const wchar_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type,
            nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    RawValue value{type, std::vector<BYTE>(size)};
    if (::RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, name, RRF_RT_ANY | RRF_NOEXPAND, &type,
            value.data.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}
