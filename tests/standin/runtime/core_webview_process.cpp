// The ends of the engine's processes, raised as ProcessFailed: the page's renderer
// (Inspector.targetCrashed on its session), after which Reload brings the page back in
// a new one, and the browser process (its DevTools connection ends), after which every
// call on the view and its controller is refused and the view's window is gone.
#include "core_webview.h"

namespace webview_standin {

namespace {

class ProcessFailedEventArgs final : public ComObject<ICoreWebView2ProcessFailedEventArgs> {
public:
    explicit ProcessFailedEventArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind) noexcept : m_kind(kind) {}

    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override
    {
        if (kind == nullptr) {
            return E_POINTER;
        }
        *kind = m_kind;
        return S_OK;
    }

private:
    COREWEBVIEW2_PROCESS_FAILED_KIND m_kind;
};

} // namespace

HRESULT CoreWebView::Refusal() const noexcept
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return m_runtime->browser->Exited() ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT CoreWebView::add_ProcessFailed(
    ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return AddHandler(m_processFailedHandlers, L"ProcessFailed", eventHandler, token);
}

HRESULT CoreWebView::remove_ProcessFailed(EventRegistrationToken token)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return RemoveHandler(m_processFailedHandlers, L"ProcessFailed", token);
}

HRESULT CoreWebView::Reload()
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("view.reload"));
        WhenSettled([](CoreWebView* self) { self->Send("Page.reload", Json::object()); });
        return S_OK;
    });
}

void CoreWebView::OnBrowserExited()
{
    // The view's window belonged to the browser and went with it.
    if (m_window) {
        m_window->Destroy();
    }
    RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
}

void CoreWebView::RaiseProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    m_runtime->Record(JournalLine("view.processFailed").Integer("kind", kind));
    const ComPtr<ProcessFailedEventArgs> args = MakeComObject<ProcessFailedEventArgs>(kind);
    Raise<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2ProcessFailedEventArgs>(
        m_processFailedHandlers, args.Get());
}

} // namespace webview_standin
