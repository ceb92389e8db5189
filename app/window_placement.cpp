#include "app/window_placement.h"

#include <utility>

namespace {

constexpr wchar_t kPlacementKey[] = L"Software\\Tarnholt";
constexpr wchar_t kWindowX[] = L"WindowX";
constexpr wchar_t kWindowY[] = L"WindowY";
constexpr wchar_t kWindowW[] = L"WindowW";
constexpr wchar_t kWindowH[] = L"WindowH";

class UniqueHkey {
public:
    UniqueHkey() noexcept = default;
    UniqueHkey(const UniqueHkey&) = delete;
    UniqueHkey& operator=(const UniqueHkey&) = delete;
    UniqueHkey(UniqueHkey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    UniqueHkey& operator=(UniqueHkey&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_key = std::exchange(other.m_key, nullptr);
        }
        return *this;
    }
    ~UniqueHkey() noexcept { Reset(); }

    HKEY Get() const noexcept { return m_key; }
    HKEY* Put() noexcept
    {
        Reset();
        return &m_key;
    }

private:
    void Reset() noexcept
    {
        if (HKEY old = std::exchange(m_key, nullptr)) {
            ::RegCloseKey(old);
        }
    }

    HKEY m_key = nullptr;
};

// Only data of exactly four bytes counts as a stored number: a missing value, a longer
// one (ERROR_MORE_DATA) or a shorter one leaves the whole placement absent.
std::optional<std::int32_t> ReadValue(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    const LSTATUS status = ::RegQueryValueExW(
        key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    if (status != ERROR_SUCCESS || size != sizeof data) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(data);
}

void WriteValue(HKEY key, const wchar_t* name, std::int32_t value)
{
    const DWORD data = static_cast<DWORD>(value);
    ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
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
    if (!::GetWindowPlacement(window, &placement)) {
        return false;
    }
    rect = placement.rcNormalPosition;
    const LONG_PTR exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((exStyle & WS_EX_TOOLWINDOW) == 0) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
            ::OffsetRect(&rect, monitor.rcWork.left - monitor.rcMonitor.left,
                monitor.rcWork.top - monitor.rcMonitor.top);
        }
    }
    return true;
}

} // namespace

std::optional<WindowPlacement> LoadWindowPlacement()
{
    UniqueHkey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const auto x = ReadValue(key.Get(), kWindowX);
    if (!x) {
        return std::nullopt;
    }
    const auto y = ReadValue(key.Get(), kWindowY);
    if (!y) {
        return std::nullopt;
    }
    const auto width = ReadValue(key.Get(), kWindowW);
    if (!width) {
        return std::nullopt;
    }
    const auto height = ReadValue(key.Get(), kWindowH);
    if (!height) {
        return std::nullopt;
    }
    return WindowPlacement{*x, *y, *width, *height};
}

void SaveWindowPlacement(HWND window)
{
    RECT rect{};
    const bool haveRect = ::IsIconic(window) ? GetRestoredRect(window, rect)
                                             : ::GetWindowRect(window, &rect) != FALSE;
    if (!haveRect) {
        return;
    }
    UniqueHkey key;
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
            KEY_WRITE, nullptr, key.Put(), nullptr) != ERROR_SUCCESS) {
        return;
    }
    WriteValue(key.Get(), kWindowX, rect.left);
    WriteValue(key.Get(), kWindowY, rect.top);
    WriteValue(key.Get(), kWindowW, Extent(rect.left, rect.right));
    WriteValue(key.Get(), kWindowH, Extent(rect.top, rect.bottom));
}
