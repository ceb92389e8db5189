// The shell's stored window placement (kPlacementKey under HKEY_CURRENT_USER) as the
// tests see it: they delete it first and write values of any type and size into it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/window_placement.h"

struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// One value of the key, as a table of a test writes it.
struct NamedPlacementValue {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
};

bool DeletePlacementKey();
bool PlacementKeyExists();
std::optional<RegistryValue> ReadPlacementValue(const wchar_t* name);
bool WritePlacementValue(const wchar_t* name, DWORD type, const std::vector<BYTE>& data);
std::vector<BYTE> DwordBytes(std::int32_t value);
bool WritePlacementDword(const wchar_t* name, std::int32_t value);

// The four values as stored, whatever rectangle they describe.
struct WindowPlacementValues {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const WindowPlacementValues&) const = default;
};
void PrintTo(const WindowPlacementValues& values, std::ostream* out);

// The four values, when all four are REG_DWORD of 4 bytes.
std::optional<WindowPlacementValues> StoredPlacementValues();
// Writes the four values as REG_DWORD.
bool StorePlacementValues(const WindowPlacementValues& values);

// The rectangle the four values describe, when all four are REG_DWORD of 4 bytes.
std::optional<RECT> StoredPlacement();
// Writes the rectangle as the four REG_DWORD values.
bool StorePlacement(const RECT& rect);
