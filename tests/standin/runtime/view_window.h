// The view's child window: it shows the loaded document's title and address, black
// on white, so that a person can see what the view holds.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace webview_standin {

inline constexpr wchar_t kViewWindowClass[] = L"LumoraStandInView";

class ViewWindow {
public:
    // A visible child of the parent with an empty rectangle; null when it cannot be
    // created.
    static std::shared_ptr<ViewWindow> Create(HWND parent);

    ViewWindow() = default;
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;
    ~ViewWindow();

    // The rectangle in the parent's client coordinates.
    void SetBounds(const RECT& bounds) const;
    void SetContent(std::wstring title, std::wstring address);
    void Destroy();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint() const;

    HWND m_window = nullptr; // cleared when the parent takes the window down with it
    std::wstring m_title;
    std::wstring m_address;
};

} // namespace webview_standin
