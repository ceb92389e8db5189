// The view's navigations: to an address, to a document given as text, and the address
// the page is at.
#include "core_webview.h"

#include "text/utf8.h"
#include "title_watch.h"
#include "url.h"

namespace webview_standin {

HRESULT CoreWebView::get_Source(LPWSTR* uri)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return CopyToTaskMemory(m_source, uri);
}

HRESULT CoreWebView::Navigate(LPCWSTR uri)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("view.navigate").StringOrNull("uri", uri));
        if (uri == nullptr || (!ParseHttpUrl(uri) && std::wstring_view(uri) != L"about:blank")) {
            return E_INVALIDARG;
        }
        ++m_navigation;
        m_loadingText = false;
        m_source = uri;
        WhenSettled([url = Utf8FromWide(uri)](CoreWebView* self) { self->Send("Page.navigate", Json{{"url", url}}); });
        return S_OK;
    });
}

HRESULT CoreWebView::NavigateToString(LPCWSTR htmlContent)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    if (htmlContent == nullptr) {
        return E_INVALIDARG;
    }
    return ComBoundary([&] {
        const std::wstring_view html(htmlContent);
        m_runtime->Record(JournalLine("view.navigateToString").Integer("length", static_cast<long long>(html.size())));
        const unsigned long long navigation = ++m_navigation;
        m_loadingText = true;
        m_source = L"about:blank";
        WhenSettled([navigation, html = Utf8FromWide(html)](CoreWebView* view) { view->LoadText(navigation, html); });
        return S_OK;
    });
}

void CoreWebView::LoadText(unsigned long long navigation, const std::string& html)
{
    Send("Page.navigate", Json{{"url", "about:blank"}},
        Guarded([navigation, html](CoreWebView* self, const Json* navigated) {
            if (navigation != self->m_navigation) {
                return;
            }
            if (navigated == nullptr || !navigated->contains("frameId")) {
                self->m_loadingText = false;
                return;
            }
            self->Send("Page.setDocumentContent", Json{{"frameId", (*navigated)["frameId"]}, {"html", html}},
                self->Guarded([navigation](CoreWebView* view, const Json*) {
                    if (navigation != view->m_navigation) {
                        return;
                    }
                    view->m_loadingText = false;
                    // A document set as text runs no new-document script.
                    view->Send("Runtime.evaluate", Json{{"expression", kTitleWatcher}});
                }));
        }));
}

void CoreWebView::OnFrameNavigated(const Json& params)
{
    const Json frame = params.value("frame", Json::object());
    // An error page stands for the address that could not be reached.
    if (!frame.contains("parentId")) {
        m_source = frame.contains("unreachableUrl") ? ProtocolText(frame, "unreachableUrl")
                                                    : ProtocolText(frame, "url") + ProtocolText(frame, "urlFragment");
        // A page back from the engine's back-forward cache loads nothing and its watcher
        // reports nothing new, but its title is the view's again.
        if (params.value("type", "") == "BackForwardCacheRestore") {
            AskForTitle();
        }
    }
}

} // namespace webview_standin
