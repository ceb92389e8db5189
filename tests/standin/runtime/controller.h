// The controller: hosts the view's window in the shell's window, places it, gives the
// page its size, and moves the keyboard focus into it.
#pragma once

#include <memory>

#include "WebView2.h"
#include "com_support.h"
#include "core_webview.h"
#include "handler_registration.h"
#include "runtime.h"
#include "view_window.h"

namespace webview_standin {

class Controller final : public ComObject<ICoreWebView2Controller>, private FocusListener, private ThreadBound {
public:
    // view is null when the runtime is told to offer none; then the page is only held.
    Controller(std::shared_ptr<Runtime> runtime, std::shared_ptr<ViewWindow> window, ComPtr<CoreWebView> view) noexcept;

    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
    // MoveFocusRequested is registered but never raised: Tab stays within the page.
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(
        ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_GotFocus(
        ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_LostFocus(
        ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) override;
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    ~Controller() override;

    template <typename Handler>
    HRESULT AddHandler(
        HandlerRegistrations<Handler>& handlers, const wchar_t* kind, Handler* handler, EventRegistrationToken* token);
    template <typename Handler>
    HRESULT RemoveHandler(HandlerRegistrations<Handler>& handlers, const wchar_t* kind, EventRegistrationToken token);
    // The view's window gained or lost the focus: GotFocus or LostFocus, from the loop.
    void OnViewFocusChanged(bool focused) override;
    void RaiseFocusChanged(bool focused);

    std::shared_ptr<Runtime> m_runtime;
    std::shared_ptr<ViewWindow> m_window;
    ComPtr<CoreWebView> m_view;
    RECT m_bounds{};
    HandlerRegistrations<ICoreWebView2MoveFocusRequestedEventHandler> m_moveFocusHandlers;
    HandlerRegistrations<ICoreWebView2FocusChangedEventHandler> m_gotFocusHandlers;
    HandlerRegistrations<ICoreWebView2FocusChangedEventHandler> m_lostFocusHandlers;
};

} // namespace webview_standin
