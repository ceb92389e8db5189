#include "view_window.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "top_down_bitmap.h"

// The linker places this symbol at the start of the module, so its address serves as the module's
// HINSTANCE, in a DLL as well as in an executable.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace webview_standin {

namespace {

constexpr unsigned kAllButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;

bool KeyIsDown(int virtualKey)
{
    return (GetKeyState(virtualKey) & 0x8000) != 0;
}

// The modifiers down in a keyboard state (GetKeyboardState's).
int ModifiersIn(const BYTE (&state)[256])
{
    const auto down = [&state](int virtualKey) { return (state[virtualKey] & 0x80) != 0; };
    return (down(VK_MENU) ? kModifierAlt : 0) | (down(VK_CONTROL) ? kModifierControl : 0)
        | (down(VK_LWIN) || down(VK_RWIN) ? kModifierMeta : 0) | (down(VK_SHIFT) ? kModifierShift : 0);
}

// What the key types with the keyboard's state but without Ctrl and Alt, so that Ctrl+R
// is the key "r". Nothing for a dead key: asking would spend the accent that it holds
// for the next key.
std::wstring TextOfKey(unsigned virtualKey, unsigned scanCode, BYTE (&state)[256])
{
    if ((MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR) & 0x80000000U) != 0) {
        return {};
    }
    for (const int modifier : {VK_CONTROL, VK_LCONTROL, VK_RCONTROL, VK_MENU, VK_LMENU, VK_RMENU}) {
        state[modifier] = 0;
    }
    wchar_t text[8] = {};
    // Flag 4: the keyboard's own state stays as it is.
    const int length = ToUnicode(virtualKey, scanCode, state, text, 8, 4);
    if (length <= 0 || (length == 1 && text[0] < L' ')) {
        return {};
    }
    return std::wstring(text, static_cast<std::size_t>(length));
}

bool RegisterViewWindowClass(WNDPROC windowProc)
{
    static const bool registered = [windowProc] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // Double clicks come as such, for the engine's click count.
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = kViewWindowClass;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

} // namespace

std::shared_ptr<ViewWindow> ViewWindow::Create(HWND parent)
{
    if (!RegisterViewWindowClass(WindowProc)) {
        return nullptr;
    }
    auto view = std::make_shared<ViewWindow>();
    // WM_NCCREATE records the handle in the object.
    if (CreateWindowExW(0, kViewWindowClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr,
            reinterpret_cast<HINSTANCE>(&__ImageBase), view.get())
        == nullptr) {
        return nullptr;
    }
    return view;
}

ViewWindow::~ViewWindow()
{
    Destroy();
}

// MoveWindow takes a size, not edges: left 10 and right 110 become a width of 100.
void ViewWindow::SetBounds(const RECT& bounds) const
{
    if (m_window != nullptr) {
        MoveWindow(m_window, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    }
}

void ViewWindow::ShowFrame(FrameImage frame)
{
    m_frame = std::move(frame);
    if (m_window != nullptr) {
        // Painted now: WM_PAINT comes only when no posted message waits, and the engine's
        // events, each a posted message, can follow one another for as long as it renders.
        RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
}

// DestroyWindow sends WM_NCDESTROY before it returns, which clears m_window, so a second call,
// such as the destructor's, does nothing. Windows lets only the thread that created the window
// destroy it.
void ViewWindow::Destroy()
{
    if (m_window != nullptr) {
        DestroyWindow(m_window);
    }
}

LRESULT CALLBACK ViewWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<ViewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        if (self->HandleInput(message, wParam, lParam)) {
            // The extra buttons' messages say they were handled by TRUE.
            return message == WM_XBUTTONDOWN || message == WM_XBUTTONUP || message == WM_XBUTTONDBLCLK ? TRUE : 0;
        }
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(window, &paint);
            self->Paint(dc);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_PRINTCLIENT:
            self->Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_NCDESTROY:
            self->m_window = nullptr;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ViewWindow::HandleInput(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        OnFocus(message == WM_SETFOCUS);
        return false;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        OnMouseMessage(message, wParam, lParam);
        return true;
    case WM_SYSKEYDOWN:
        // Alt+F4 is the top-level window's: the default procedure closes it.
        if (wParam == VK_F4) {
            return false;
        }
        OnKeyMessage(message, wParam, lParam);
        return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        // Handled here, also Alt and F10: the engine takes them, no menu opens.
        OnKeyMessage(message, wParam, lParam);
        return true;
    case WM_CHAR:
        OnCharMessage(static_cast<wchar_t>(wParam));
        return true;
    // Alt's characters type nothing; a dead key's accent comes with the next WM_CHAR.
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
        return true;
    case WM_IME_COMPOSITION: {
        // The input method's result at once, as one text; the default procedure would
        // send it again as WM_IME_CHAR.
        if ((lParam & GCS_RESULTSTR) == 0) {
            return false;
        }
        const HIMC context = ImmGetContext(m_window);
        if (context == nullptr) {
            return false;
        }
        std::wstring text;
        const LONG bytes = ImmGetCompositionStringW(context, GCS_RESULTSTR, nullptr, 0);
        if (bytes > 0) {
            text.resize(static_cast<std::size_t>(bytes) / sizeof(wchar_t));
            ImmGetCompositionStringW(context, GCS_RESULTSTR, text.data(), static_cast<DWORD>(bytes));
        }
        ImmReleaseContext(m_window, context);
        if (!text.empty() && m_input != nullptr) {
            m_input->OnText(text, true);
        }
        return true;
    }
    default:
        return false;
    }
}

void ViewWindow::OnFocus(bool focused)
{
    m_highSurrogate = 0;
    if (m_input != nullptr) {
        m_input->OnFocusChanged(focused);
    }
    if (m_focusListener != nullptr) {
        m_focusListener->OnViewFocusChanged(focused);
    }
}

void ViewWindow::OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    MouseInput input;
    input.point = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    input.heldButtons = GET_KEYSTATE_WPARAM(wParam);
    input.modifiers = ((input.heldButtons & MK_SHIFT) != 0 ? kModifierShift : 0)
        | ((input.heldButtons & MK_CONTROL) != 0 ? kModifierControl : 0) | (KeyIsDown(VK_MENU) ? kModifierAlt : 0)
        | (KeyIsDown(VK_LWIN) || KeyIsDown(VK_RWIN) ? kModifierMeta : 0);
    const MouseButton extra = GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? MouseButton::Back : MouseButton::Forward;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
        input.button = MouseButton::Left;
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
        input.button = MouseButton::Middle;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
        input.button = MouseButton::Right;
        break;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_XBUTTONUP:
        input.button = extra;
        break;
    default:
        break;
    }
    switch (message) {
    case WM_MOUSEMOVE:
        input.action = MouseAction::Move;
        break;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_XBUTTONDBLCLK: {
        const bool second = message == WM_LBUTTONDBLCLK || message == WM_MBUTTONDBLCLK || message == WM_RBUTTONDBLCLK
            || message == WM_XBUTTONDBLCLK;
        input.action = MouseAction::Press;
        input.clickCount = second ? 2 : 1;
        m_doubleClicked = second ? input.button : MouseButton::None;
        // A click focuses the view, and a drag that leaves it still ends in it.
        if (GetFocus() != m_window) {
            SetFocus(m_window);
        }
        SetCapture(m_window);
        break;
    }
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
    case WM_XBUTTONUP:
        input.action = MouseAction::Release;
        input.clickCount = m_doubleClicked == input.button ? 2 : 1;
        m_doubleClicked = MouseButton::None;
        if ((input.heldButtons & kAllButtons) == 0 && GetCapture() == m_window) {
            ReleaseCapture();
        }
        break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        // The wheel's position is on the screen.
        input.action = MouseAction::Wheel;
        ScreenToClient(m_window, &input.point);
        (message == WM_MOUSEWHEEL ? input.wheelY : input.wheelX) = GET_WHEEL_DELTA_WPARAM(wParam);
        break;
    default:
        break;
    }
    if (m_input != nullptr) {
        m_input->OnMouse(input);
    }
}

void ViewWindow::OnKeyMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto virtualKey = static_cast<unsigned>(wParam);
    // A character sent as such (SendInput's KEYEVENTF_UNICODE) is only its WM_CHAR.
    if (virtualKey == VK_PACKET || m_input == nullptr) {
        return;
    }
    KeyInput input;
    input.action = message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? KeyAction::Down : KeyAction::Up;
    input.virtualKey = virtualKey;
    input.scanCode = static_cast<unsigned>((lParam >> 16) & 0xFF);
    if (input.scanCode == 0) {
        input.scanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    }
    input.extended = (lParam & (1 << 24)) != 0;
    input.repeat = input.action == KeyAction::Down && (lParam & (1 << 30)) != 0;
    input.system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
    // One read of the keyboard's state for the modifiers and the text: under Wine each
    // read is a round trip to its server, and a key should cost one.
    BYTE state[256] = {};
    if (GetKeyboardState(state)) {
        input.modifiers = ModifiersIn(state);
        input.text = TextOfKey(virtualKey, input.scanCode, state);
    }
    m_input->OnKey(input);
}

void ViewWindow::OnCharMessage(wchar_t unit)
{
    if (IS_HIGH_SURROGATE(unit)) {
        m_highSurrogate = unit;
        return;
    }
    std::wstring text;
    if (IS_LOW_SURROGATE(unit)) {
        if (m_highSurrogate == 0) {
            return;
        }
        text = {m_highSurrogate, unit};
    } else if (unit >= L' ' || unit == L'\r') {
        // Control characters are their keys' (Backspace, Tab, Escape, Ctrl+letter); Enter's
        // is the one that a form takes as its submission.
        text = unit;
    }
    m_highSurrogate = 0;
    if (!text.empty() && unit != 0x7F && m_input != nullptr) {
        m_input->OnText(text, false);
    }
}

void ViewWindow::Paint(HDC dc) const
{
    RECT area{};
    GetClientRect(m_window, &area);
    const auto width = static_cast<LONG>(m_frame.width);
    const auto height = static_cast<LONG>(m_frame.height);
    // Before the first frame both sizes are 0; the drawing is skipped and the strip on the right
    // covers the whole client area.
    if (width > 0 && height > 0) {
        const BITMAPINFO info = TopDownBitmapInfo(width, height);
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
            static_cast<UINT>(height), m_frame.pixels.data(), &info, DIB_RGB_COLORS);
    }
    const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // A 300 by 200 frame in a 400 by 250 client area leaves (300,0)-(400,250) on the right and
    // (0,200)-(300,250) below, which do not overlap.
    const RECT right{width, 0, area.right, area.bottom};
    const RECT below{0, height, std::min(width, area.right), area.bottom};
    FillRect(dc, &right, white);
    FillRect(dc, &below, white);
}

} // namespace webview_standin
