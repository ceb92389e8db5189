// The view's child window: it paints the engine's latest frame at its top-left corner,
// white where the frame does not reach, so that a person sees what the engine renders.
#pragma once

#include <windows.h>

#include <memory>

#include "frame_image.h"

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
    void ShowFrame(FrameImage frame);
    void Destroy();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Also into another device context, for WM_PRINTCLIENT.
    void Paint(HDC dc) const;

    HWND m_window = nullptr; // cleared when the parent takes the window down with it
    FrameImage m_frame;
};

} // namespace webview_standin
