#include "controller.h"

namespace webview_standin {

HRESULT Controller::Refusal() const noexcept
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return m_runtime->browser && m_runtime->browser->Exited() ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    if (bounds == nullptr) {
        return E_POINTER;
    }
    *bounds = m_bounds;
    return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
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
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return HandOut<ICoreWebView2>(m_view.Get(), coreWebView2);
}

HRESULT Controller::Close()
{
    const HRESULT refused = Refusal();
    if (refused != RPC_E_WRONG_THREAD) {
        m_runtime->Record(JournalLine("controller.close").Status("hr", refused));
    }
    if (FAILED(refused)) {
        return refused;
    }
    if (m_view) {
        m_view->ClosePage();
    }
    m_window->Destroy();
    return S_OK;
}

} // namespace webview_standin
