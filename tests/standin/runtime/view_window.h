// The view's child window: it paints the engine's latest frame at its top-left corner,
// white where the frame does not reach, so that a person sees what the engine renders,
// and hands on the focus and the input that reach it, as a browser's window takes them:
// a press focuses it and holds the mouse until the last button is up.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "frame_image.h"
#include "input_events.h"

namespace webview_standin {

inline constexpr wchar_t kViewWindowClass[] = L"LumoraStandInView";

// Who takes what the window receives: the page its input, the controller its focus.
class ViewInput {
public:
    virtual void OnMouse(const MouseInput& input) = 0;
    virtual void OnKey(const KeyInput& input) = 0;
    // Typed text (WM_CHAR, a surrogate pair as one), or an input method's result.
    virtual void OnText(const std::wstring& text, bool composed) = 0;
    virtual void OnFocusChanged(bool focused) = 0;

protected:
    ~ViewInput() = default;
};

class FocusListener {
public:
    virtual void OnViewFocusChanged(bool focused) = 0;

protected:
    ~FocusListener() = default;
};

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
    HWND Handle() const noexcept { return m_window; }
    // Each stays until it is set again (null when it goes).
    void SetInput(ViewInput* input) noexcept { m_input = input; }
    void SetFocusListener(FocusListener* listener) noexcept { m_focusListener = listener; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Also into another device context, for WM_PRINTCLIENT.
    void Paint(HDC dc) const;
    // True when the message was the window's input and is handled.
    bool HandleInput(UINT message, WPARAM wParam, LPARAM lParam);
    void OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnCharMessage(wchar_t unit);
    void OnFocus(bool focused);

    HWND m_window = nullptr; // cleared when the parent takes the window down with it
    FrameImage m_frame;
    ViewInput* m_input = nullptr;
    FocusListener* m_focusListener = nullptr;
    MouseButton m_doubleClicked = MouseButton::None; // its release counts two clicks as well
    wchar_t m_highSurrogate = 0; // the first half of a character typed as two WM_CHARs
};

} // namespace webview_standin
