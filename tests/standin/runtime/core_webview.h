// The view: one page of the engine (a target with its DevTools session) and the
// interface methods mapped onto it. Lives on the environment's thread, where the
// page's events arrive. By concern: core_webview.cpp (set-up, settings, events),
// _navigation, _title (the title watch), _requests (interception), _screencast, _input
// (focus, mouse, keys and the runtime's own keys), _process (the ends of the engine's
// processes).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WebView2.h"
#include "browser.h"
#include "com_support.h"
#include "handler_registration.h"
#include "runtime.h"
#include "settings.h"
#include "view_methods.h"
#include "view_window.h"

namespace webview_standin {

class CoreWebView final : public ComObject<ICoreWebView2>,
                          private PageListener,
                          private ViewInput,
                          private ThreadBound {
public:
    CoreWebView(std::shared_ptr<Runtime> runtime, std::shared_ptr<ViewWindow> window, PageTarget page);

    // Readies the page (domains, title watcher, screencast); done gets S_OK or the
    // failure, from the loop.
    void Initialize(std::function<void(HRESULT)> done);
    // The page's viewport takes the view's size.
    void Resize(const RECT& bounds);
    // Closes the page; the view stays, empty.
    void ClosePage();
    // The page takes the engine's focus: where it had it, or at its first or last element.
    void TakeFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason);
    // Why a call on the view (or its controller) is refused: another thread's call, or
    // its browser has ended (HRESULT_FROM_WIN32(ERROR_INVALID_STATE)); S_OK otherwise.
    HRESULT Refusal() const noexcept;

    WEBVIEW2_VIEW_METHODS

private:
    ~CoreWebView() override;

    struct Filter {
        std::wstring uri;
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    };

    template <typename Handler>
    HRESULT AddHandler(
        HandlerRegistrations<Handler>& handlers, const wchar_t* kind, Handler* handler, EventRegistrationToken* token);
    template <typename Handler>
    HRESULT RemoveHandler(HandlerRegistrations<Handler>& handlers, const wchar_t* kind, EventRegistrationToken token);
    // Invokes the handlers registered now, skipping any that an earlier one removed.
    template <typename Handler, typename Args>
    void Raise(const HandlerRegistrations<Handler>& handlers, Args* args);

    // The reply of a step that later navigations wait for; `then` runs after it.
    DevToolsConnection::Reply Settling(DevToolsConnection::Reply then);
    void Settled();
    void WhenSettled(std::function<void(CoreWebView*)> step);
    void ApplyUserAgent(const std::wstring& userAgent);
    void LoadText(unsigned long long navigation, const std::string& html);

    void OnPageEvent(const std::string& method, const Json& params) override;
    void OnMouse(const MouseInput& input) override;
    void OnKey(const KeyInput& input) override;
    void OnText(const std::wstring& text, bool composed) override;
    void OnFocusChanged(bool focused) override;
    bool AcceleratorKeysEnabled() const;
    // The page's focus follows the view's; input waits until the engine has it.
    void SetPageFocus(bool focused);
    // Input goes out behind the focus that came before it: the engine takes input and
    // focus by different ways, and a key must reach the element that has the focus.
    void SendInputEvent(std::string_view method, Json params);
    void RunBrowserCommand(BrowserCommand command);
    void GoInHistory(int step);
    // The view's size at the page's zoom: the page's pixels are the view's divided by it.
    void ApplyViewport();
    void OnBrowserExited() override;
    void RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void OnFrameNavigated(const Json& params);
    void OnLoadEventFired();
    // The document's title, as the page has it now: OnTitleReported.
    void AskForTitle();
    void OnTitleReported(std::wstring title);
    void ApplyTitle(std::wstring title);
    void OnRequestPaused(const Json& params);
    void OnScreencastFrame(const Json& params);
    bool IsReported(std::wstring_view url, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;
    // Interception runs while a handler and a filter (or a redirected host) want it.
    void UpdateInterception();
    void Send(std::string_view method, Json params, DevToolsConnection::Reply reply = {});
    // A reply that reaches the view only while it lives: the connection holds replies,
    // and a reference to the view there would keep the engine alive with it.
    template <typename Body>
    DevToolsConnection::Reply Guarded(Body body) const
    {
        return [anchor = std::weak_ptr<CoreWebView*>(m_anchor), body = std::move(body)](const Json* result) {
            if (const std::shared_ptr<CoreWebView*> view = anchor.lock(); view && *view != nullptr) {
                body(*view, result);
            }
        };
    }

    std::shared_ptr<Runtime> m_runtime;
    std::shared_ptr<ViewWindow> m_window;
    PageTarget m_page;
    bool m_pageOpen = true;
    std::shared_ptr<CoreWebView*> m_anchor = std::make_shared<CoreWebView*>(this);
    ComPtr<Settings> m_settings;
    std::wstring m_source = L"about:blank";
    std::wstring m_title;
    // Each navigation gets the next number; a later step of an older one is dropped.
    unsigned long long m_navigation = 0;
    // While text is being loaded into about:blank, the blank page's own title is not reported.
    bool m_loadingText = false;
    unsigned long long m_titleReport = 0;
    bool m_intercepting = false;
    RECT m_bounds{};
    double m_zoom = 1.0;
    std::vector<unsigned> m_keysTaken; // keys down that the runtime took: their key-up is its too
    unsigned m_focusUnanswered = 0; // focus changes the engine has not answered yet
    std::vector<std::pair<std::string, Json>> m_inputBehindFocus;
    // Steps still unanswered that change what a navigation sends (the user agent, the
    // page's set-up); navigations wait in m_afterSettling until they are answered.
    unsigned m_settling = 0;
    std::vector<std::function<void(CoreWebView*)>> m_afterSettling;
    HandlerRegistrations<ICoreWebView2DocumentTitleChangedEventHandler> m_titleHandlers;
    HandlerRegistrations<ICoreWebView2WebResourceRequestedEventHandler> m_requestHandlers;
    HandlerRegistrations<ICoreWebView2ProcessFailedEventHandler> m_processFailedHandlers;
    std::vector<Filter> m_filters;
};

template <typename Handler>
HRESULT CoreWebView::AddHandler(
    HandlerRegistrations<Handler>& handlers, const wchar_t* kind, Handler* handler, EventRegistrationToken* token)
{
    if (token == nullptr) {
        return E_POINTER;
    }
    if (handler == nullptr) {
        return E_INVALIDARG;
    }
    return ComBoundary([&] {
        const INT64 value = NextRegistrationToken();
        handlers.push_back(HandlerRegistration<Handler>{value, ComPtr<Handler>(handler)});
        UpdateInterception();
        token->value = value;
        m_runtime->Record(JournalLine("view.handlerAdded").String("kind", kind).Integer("token", value));
        return S_OK;
    });
}

template <typename Handler>
HRESULT CoreWebView::RemoveHandler(
    HandlerRegistrations<Handler>& handlers, const wchar_t* kind, EventRegistrationToken token)
{
    const ComPtr<Handler> removed = TakeRegistration(handlers, token.value);
    const bool known = removed != nullptr;
    if (known) {
        UpdateInterception();
    }
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("view.handlerRemoved")
                              .String("kind", kind)
                              .Integer("token", token.value)
                              .Boolean("known", known));
        return S_OK;
    });
}

template <typename Handler, typename Args>
void CoreWebView::Raise(const HandlerRegistrations<Handler>& handlers, Args* args)
{
    // A handler may let go of the view: it lives until the last one has returned.
    const ComPtr<CoreWebView> self(this);
    InvokeRegistered(handlers, this, args);
}

} // namespace webview_standin
