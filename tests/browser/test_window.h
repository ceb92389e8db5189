// A plain top-level window for tests that need a real HWND (a display is required:
// under Wine, an X server such as Xvfb).
#pragma once

#include <windows.h>

#include <utility>

class TestWindow {
public:
    // A normal overlapped window with the given outer rectangle.
    TestWindow(int x, int y, int width, int height, DWORD exStyle = 0);
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    TestWindow(TestWindow&& other) noexcept : m_window(std::exchange(other.m_window, nullptr)) {}
    TestWindow& operator=(TestWindow&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_window = std::exchange(other.m_window, nullptr);
        }
        return *this;
    }
    ~TestWindow() { Reset(); }

    HWND Get() const noexcept { return m_window; }

private:
    void Reset() noexcept;

    HWND m_window = nullptr;
};
