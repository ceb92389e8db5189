#include "view_window.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace webview_standin {

namespace {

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

void ViewWindow::SetBounds(const RECT& bounds) const
{
    if (m_window != nullptr) {
        MoveWindow(m_window, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    }
}

void ViewWindow::SetContent(std::wstring title, std::wstring address)
{
    m_title = std::move(title);
    m_address = std::move(address);
    if (m_window != nullptr) {
        InvalidateRect(m_window, nullptr, TRUE);
    }
}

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
        switch (message) {
        case WM_PAINT:
            self->Paint();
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

void ViewWindow::Paint() const
{
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    RECT area{};
    GetClientRect(m_window, &area);
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    InflateRect(&area, -8, -8);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    constexpr UINT kFormat = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;
    DrawTextW(dc, m_title.c_str(), static_cast<int>(m_title.size()), &area, kFormat);
    area.top += metrics.tmHeight + metrics.tmExternalLeading;
    DrawTextW(dc, m_address.c_str(), static_cast<int>(m_address.size()), &area, kFormat);
    SelectObject(dc, oldFont);
    EndPaint(m_window, &paint);
}

} // namespace webview_standin
