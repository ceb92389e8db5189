#include "controller.h"

namespace webview_standin {

HRESULT Controller::Refusal() const noexcept
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return m_runtime->browser && m_runtime->browser->Exited() ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

Controller::Controller(
    std::shared_ptr<Runtime> runtime, std::shared_ptr<ViewWindow> window, ComPtr<CoreWebView> view) noexcept
    : m_runtime(std::move(runtime)), m_window(std::move(window)), m_view(std::move(view))
{
    m_window->SetFocusListener(this);
}

Controller::~Controller()
{
    m_window->SetFocusListener(nullptr);
}

template <typename Handler>
HRESULT Controller::AddHandler(
    HandlerRegistrations<Handler>& handlers, const wchar_t* kind, Handler* handler, EventRegistrationToken* token)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    if (token == nullptr) {
        return E_POINTER;
    }
    if (handler == nullptr) {
        return E_INVALIDARG;
    }
    return ComBoundary([&] {
        const INT64 value = NextRegistrationToken();
        handlers.push_back(HandlerRegistration<Handler>{value, ComPtr<Handler>(handler)});
        token->value = value;
        m_runtime->Record(JournalLine("controller.handlerAdded").String("kind", kind).Integer("token", value));
        return S_OK;
    });
}

template <typename Handler>
HRESULT Controller::RemoveHandler(
    HandlerRegistrations<Handler>& handlers, const wchar_t* kind, EventRegistrationToken token)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    const bool known = TakeRegistration(handlers, token.value) != nullptr;
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("controller.handlerRemoved")
                              .String("kind", kind)
                              .Integer("token", token.value)
                              .Boolean("known", known));
        return S_OK;
    });
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    if (reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC && reason != COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT
        && reason != COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS) {
        return E_INVALIDARG;
    }
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("controller.moveFocus").Integer("reason", static_cast<long long>(reason)));
        const HWND window = m_window->Handle();
        if (window == nullptr) {
            return E_FAIL;
        }
        // The window's WM_SETFOCUS gives the page the engine's focus; a window that has
        // the focus already gives it again, and the reason picks the element.
        if (GetFocus() != window) {
            SetFocus(window);
        }
        if (m_view) {
            m_view->TakeFocus(reason);
        }
        return S_OK;
    });
}

HRESULT Controller::add_MoveFocusRequested(
    ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token)
{
    return AddHandler(m_moveFocusHandlers, L"MoveFocusRequested", eventHandler, token);
}

HRESULT Controller::remove_MoveFocusRequested(EventRegistrationToken token)
{
    return RemoveHandler(m_moveFocusHandlers, L"MoveFocusRequested", token);
}

HRESULT Controller::add_GotFocus(ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token)
{
    return AddHandler(m_gotFocusHandlers, L"GotFocus", eventHandler, token);
}

HRESULT Controller::remove_GotFocus(EventRegistrationToken token)
{
    return RemoveHandler(m_gotFocusHandlers, L"GotFocus", token);
}

HRESULT Controller::add_LostFocus(ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token)
{
    return AddHandler(m_lostFocusHandlers, L"LostFocus", eventHandler, token);
}

HRESULT Controller::remove_LostFocus(EventRegistrationToken token)
{
    return RemoveHandler(m_lostFocusHandlers, L"LostFocus", token);
}

void Controller::OnViewFocusChanged(bool focused)
{
    // From the loop, never inside the call that moved the focus (MoveFocus among them).
    m_runtime->tasks->Post([self = ComPtr<Controller>(this), focused] { self->RaiseFocusChanged(focused); });
}

void Controller::RaiseFocusChanged(bool focused)
{
    InvokeRegistered(focused ? m_gotFocusHandlers : m_lostFocusHandlers, this, static_cast<IUnknown*>(nullptr));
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
