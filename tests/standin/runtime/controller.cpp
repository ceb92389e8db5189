#include "controller.h"

namespace webview_standin {

HRESULT Controller::get_Bounds(RECT* bounds)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    if (bounds == nullptr) {
        return E_POINTER;
    }
    *bounds = m_bounds;
    return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("controller.bounds")
                              .Integer("left", bounds.left)
                              .Integer("top", bounds.top)
                              .Integer("right", bounds.right)
                              .Integer("bottom", bounds.bottom));
        m_bounds = bounds;
        m_window->SetBounds(bounds);
        if (m_view) {
            m_view->Resize(bounds);
        }
        return S_OK;
    });
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** coreWebView2)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return HandOut<ICoreWebView2>(m_view.Get(), coreWebView2);
}

HRESULT Controller::Close()
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    if (m_view) {
        m_view->ClosePage();
    }
    m_window->Destroy();
    return S_OK;
}

} // namespace webview_standin
