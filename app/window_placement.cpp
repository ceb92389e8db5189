#include "app/window_placement.h"

#include <iterator>

#include "wil/resource.h"

namespace {

// Only data of exactly four bytes counts as a stored number: a missing value, a longer
// one (ERROR_MORE_DATA) or a shorter one leaves the whole placement absent.
std::optional<std::int32_t> ReadValue(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (status != ERROR_SUCCESS || size != sizeof data) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(data);
}

void WriteValue(const wchar_t* name, std::int32_t value)
{
    const DWORD data = static_cast<DWORD>(value);
    RegSetKeyValueW(HKEY_CURRENT_USER, kPlacementKey, name, REG_DWORD, &data, sizeof data);
}

// Two's-complement difference, so that extreme edges wrap instead of overflowing.
std::int32_t Extent(LONG low, LONG high)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low));
}

// A minimised window reports an off-screen parking rectangle (about -32000, -32000);
// the rectangle it returns to is stored instead, so that the next start is visible.
// GetWindowPlacement gives that rectangle in workspace coordinates, which differ from
// screen coordinates by the work area's offset on the window's monitor.
bool GetRestoredRect(HWND window, RECT& rect)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) {
        return false;
    }
    rect = placement.rcNormalPosition;
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((exStyle & WS_EX_TOOLWINDOW) == 0) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
            OffsetRect(&rect, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
        }
    }
    return true;
}

} // namespace

std::optional<WindowPlacement> LoadWindowPlacement()
{
    wil::unique_hkey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::int32_t values[std::size(kPlacementValueNames)] = {};
    for (std::size_t i = 0; i < std::size(kPlacementValueNames); ++i) {
        const std::optional<std::int32_t> value = ReadValue(key.get(), kPlacementValueNames[i]);
        if (!value) {
            return std::nullopt;
        }
        values[i] = *value;
    }
    return WindowPlacement{values[0], values[1], values[2], values[3]};
}

void SaveWindowPlacement(HWND window)
{
    RECT rect{};
    const bool haveRect = IsIconic(window) ? GetRestoredRect(window, rect) : GetWindowRect(window, &rect) != FALSE;
    if (!haveRect) {
        return;
    }
    // Each write creates the key when it is missing.
    WriteValue(kPlacementValueNames[0], rect.left);
    WriteValue(kPlacementValueNames[1], rect.top);
    WriteValue(kPlacementValueNames[2], Extent(rect.left, rect.right));
    WriteValue(kPlacementValueNames[3], Extent(rect.top, rect.bottom));
}
