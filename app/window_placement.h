// The main window's outer rectangle, kept between runs under HKCU\Software\Tarnholt,
// and the rule for when a kept one is used.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

// Where the placement is kept, under HKEY_CURRENT_USER: four REG_DWORD values, in the
// order of WindowPlacement's fields.
inline constexpr wchar_t kPlacementKey[] = L"Software\\Tarnholt";
inline constexpr const wchar_t* kPlacementValueNames[] = {L"WindowX", L"WindowY", L"WindowW", L"WindowH"};
// Shells of one user share the key, and a save is four writes: every save and every read
// holds this mutex, so that two shells closing together each store a whole rectangle
// (the last one wins) and a shell starting meanwhile reads a whole one.
inline constexpr wchar_t kPlacementLockName[] = L"Local\\Tarnholt.WindowPlacement";

struct WindowPlacement {
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;

    bool operator==(const WindowPlacement&) const = default;
};

// All four stored values, or nothing when any of them is missing or unreadable.
std::optional<WindowPlacement> LoadWindowPlacement();

// The stored placement when its width and height are positive and at least 32 x 32
// pixels of its rectangle lie within one monitor's work area, exactly as stored;
// nothing otherwise, so that a window left where no screen is, or with only a sliver
// on one (a monitor since unplugged), opens with the maximised default.
// The stored values stay as they are until the window is next closed.
std::optional<WindowPlacement> PlacementOnAMonitor(const std::optional<WindowPlacement>& stored);

// Stores the window's rectangle; silent on every failure.
void SaveWindowPlacement(HWND window);
