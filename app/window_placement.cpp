#include "app/window_placement.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "wil/resource.h"

namespace {

// Four registry writes take well under a millisecond: only a holder that is stopped
// outright (held in a debugger) keeps the lock this long, and then the save goes ahead
// without it rather than hold up the window's close.
constexpr DWORD kLockWaitMs = 2000;

void ReleaseLock(HANDLE mutex)
{
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}
using unique_held_lock = wil::unique_any<HANDLE, ReleaseLock>;

// The placement's lock, held until its owner goes; nothing when it cannot be made or
// had within the wait. A holder that ended without releasing it (WAIT_ABANDONED) has
// left it to the waiter.
unique_held_lock LockPlacement()
{
    wil::unique_handle mutex(CreateMutexW(nullptr, FALSE, kPlacementLockName));
    if (!mutex) {
        return {};
    }
    const DWORD waited = WaitForSingleObject(mutex.get(), kLockWaitMs);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        return {};
    }
    return unique_held_lock(mutex.release());
}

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

// Less than this much of a window on a screen, in each direction, cannot be seen or
// grabbed: a maximised window's frame left on a screen after its own screen went.
constexpr LONG kLeastVisibleExtent = 32;

BOOL CALLBACK FindMonitorShowingEnough(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& search = *reinterpret_cast<std::pair<RECT, bool>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    RECT overlap{};
    if (GetMonitorInfoW(monitor, &info) && IntersectRect(&overlap, &search.first, &info.rcWork)
        && overlap.right - overlap.left >= kLeastVisibleExtent && overlap.bottom - overlap.top >= kLeastVisibleExtent) {
        search.second = true;
        return FALSE;
    }
    return TRUE;
}

} // namespace

std::optional<WindowPlacement> LoadWindowPlacement()
{
    const unique_held_lock lock = LockPlacement();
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

std::optional<WindowPlacement> PlacementOnAMonitor(const std::optional<WindowPlacement>& stored)
{
    if (!stored || stored->width <= 0 || stored->height <= 0) {
        return std::nullopt;
    }
    // Edges past the largest coordinate are cut there: no monitor reaches beyond it, so
    // a rectangle that starts there is left empty and meets none.
    const auto edge = [](std::int32_t start, std::int32_t extent) {
        return static_cast<LONG>(std::min<std::int64_t>(std::int64_t{start} + extent, LONG_MAX));
    };
    std::pair<RECT, bool> search{
        RECT{stored->x, stored->y, edge(stored->x, stored->width), edge(stored->y, stored->height)}, false};
    if (IsRectEmpty(&search.first)) {
        return std::nullopt;
    }
    EnumDisplayMonitors(nullptr, nullptr, FindMonitorShowingEnough, reinterpret_cast<LPARAM>(&search));
    if (!search.second) {
        return std::nullopt;
    }
    return stored;
}

void SaveWindowPlacement(HWND window)
{
    RECT rect{};
    const bool haveRect = IsIconic(window) ? GetRestoredRect(window, rect) : GetWindowRect(window, &rect) != FALSE;
    if (!haveRect) {
        return;
    }
    const unique_held_lock lock = LockPlacement();
    // Each write creates the key when it is missing.
    WriteValue(kPlacementValueNames[0], rect.left);
    WriteValue(kPlacementValueNames[1], rect.top);
    WriteValue(kPlacementValueNames[2], Extent(rect.left, rect.right));
    WriteValue(kPlacementValueNames[3], Extent(rect.top, rect.bottom));
}
