// The title watch: the page's script reports each title through a binding, the title
// is asked for once a document has loaded, and a change raises DocumentTitleChanged.
#include "core_webview.h"

#include "title_watch.h"

namespace webview_standin {

HRESULT CoreWebView::add_DocumentTitleChanged(
    ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return AddHandler(m_titleHandlers, L"DocumentTitleChanged", eventHandler, token);
}

HRESULT CoreWebView::remove_DocumentTitleChanged(EventRegistrationToken token)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return RemoveHandler(m_titleHandlers, L"DocumentTitleChanged", token);
}

HRESULT CoreWebView::get_DocumentTitle(LPWSTR* title)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return CopyToTaskMemory(m_title, title);
}

void CoreWebView::OnLoadEventFired()
{
    // Once a document has loaded, its title is asked for too, should a report of the
    // watcher's have gone by unseen.
    AskForTitle();
}

void CoreWebView::AskForTitle()
{
    // The question may reach the next document while it is still loading, before its
    // title is in: that one reports its own.
    Send("Runtime.evaluate",
        Json{{"expression", "document.readyState === 'loading' ? null : document.title"}, {"returnByValue", true}},
        Guarded([](CoreWebView* self, const Json* result) {
            const Json value = result != nullptr ? result->value("result", Json::object()) : Json::object();
            if (value.contains("value") && value["value"].is_string()) {
                self->OnTitleReported(ProtocolText(value, "value"));
            }
        }));
}

void CoreWebView::OnTitleReported(std::wstring title)
{
    // The blank page that text is loaded into has no title; the text's own title may
    // come before the text is in, from the blank page's watcher, which stays.
    if (m_loadingText && title.empty()) {
        return;
    }
    const unsigned long long report = ++m_titleReport;
    if (!title.empty()) {
        ApplyTitle(std::move(title));
        return;
    }
    // For a page without a title the engine names it by its address, in its own way.
    m_runtime->browser->DevTools().Send("Target.getTargetInfo", Json{{"targetId", m_page.targetId}}, {},
        Guarded([report](CoreWebView* self, const Json* result) {
            if (result != nullptr && report == self->m_titleReport && !self->m_loadingText) {
                self->ApplyTitle(ProtocolText(result->value("targetInfo", Json::object()), "title"));
            }
        }));
}

void CoreWebView::ApplyTitle(std::wstring title)
{
    if (title == m_title) {
        return;
    }
    m_title = std::move(title);
    m_runtime->Record(JournalLine("view.titleChanged").String("title", m_title));
    Raise<ICoreWebView2DocumentTitleChangedEventHandler, IUnknown>(m_titleHandlers, nullptr);
}

} // namespace webview_standin
