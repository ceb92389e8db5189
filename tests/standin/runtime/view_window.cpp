/*
 * Ties a C++ object to a child window and paints the last frame it was given. The window's user
 * data holds a plain pointer to the object, and the object holds the window's handle; WM_NCCREATE
 * sets both links and WM_NCDESTROY clears both, so either side may go first. ShowFrame stores the
 * frame and paints at once, while later paint messages draw again from the stored copy.
 */
#include "view_window.h"

#include <algorithm>
#include <utility>

#include "top_down_bitmap.h"

// The linker places this symbol at the start of the module, so its address serves as the module's
// HINSTANCE, in a DLL as well as in an executable.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace webview_standin {

namespace {

// The procedure comes in as a parameter because ViewWindow::WindowProc is private and cannot be
// named here. Registration runs once per process image, and its outcome, failure included, is kept
// for later calls.
bool RegisterViewWindowClass(WNDPROC windowProc)
{
    static const bool registered = [windowProc] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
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
    // Handled before the lookup below, so that messages sent while CreateWindowExW is still
    // running already find the object. The message then goes on to DefWindowProcW, whose result
    // lets creation continue.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<ViewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint{};
            const HDC dc = BeginPaint(window, &paint);
            self->Paint(dc);
            EndPaint(window, &paint);
            return 0;
        }
        // The caller supplies the device context here, so BeginPaint and EndPaint have no part in
        // it.
        case WM_PRINTCLIENT:
            self->Paint(reinterpret_cast<HDC>(wParam));
            return 0;
        // The last message the window gets: after it the pointer in the user data must not be
        // used, as the object may be released before or after this.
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
