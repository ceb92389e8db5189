// The main window's outer rectangle, kept between runs under HKCU\Software\Tarnholt.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

// Where the placement is kept, under HKEY_CURRENT_USER: four REG_DWORD values, in the
// order of WindowPlacement's fields.
inline constexpr wchar_t kPlacementKey[] = L"Software\\Tarnholt";
inline constexpr const wchar_t* kPlacementValueNames[] = {L"WindowX", L"WindowY", L"WindowW", L"WindowH"};

struct WindowPlacement {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;

    bool operator==(const WindowPlacement&) const = default;
};

// All four stored values, or nothing when any of them is missing or unreadable.
std::optional<WindowPlacement> LoadWindowPlacement();

// Stores the window's rectangle; silent on every failure.
void SaveWindowPlacement(HWND window);
