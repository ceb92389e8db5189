#include "core_webview.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include <winhttp.h>

#include "ascii_text.h"
#include "html_document.h"
#include "text/utf8.h"
#include "url.h"
#include "web_resource_request.h"

namespace webview_standin {

namespace {

constexpr int kMaxRedirects = 10;
constexpr wchar_t kAccept[] = L"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

// '*' stands for any run of characters, including none.
bool MatchesPattern(std::wstring_view pattern, std::wstring_view text)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starP = std::wstring_view::npos;
    std::size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (starP != std::wstring_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') {
        ++p;
    }
    return p == pattern.size();
}

bool IsRedirect(DWORD status) noexcept
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A body's text without its byte order mark.
std::wstring DocumentText(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return WideFromUtf8(bytes);
}

std::wstring ErrorDocument(std::wstring_view host, DWORD error)
{
    const std::wstring escapedHost = EscapeHtmlText(host);
    return L"<!doctype html><html><head><title>Cannot reach " + escapedHost + L"</title></head><body><p>The page at "
        + escapedHost + L" could not be loaded (WinHTTP error " + std::to_wstring(error) + L").</p></body></html>";
}

} // namespace

CoreWebView::CoreWebView(std::shared_ptr<Runtime> runtime, std::shared_ptr<ViewWindow> window)
    : m_runtime(std::move(runtime)), m_window(std::move(window)), m_settings(MakeComObject<Settings>(m_runtime)),
      m_anchor(std::make_shared<Anchor>(Anchor{this}))
{
    ShowDocument();
}

CoreWebView::~CoreWebView() = default;

HRESULT CoreWebView::get_Settings(ICoreWebView2Settings** settings)
{
    if (settings == nullptr) {
        return E_POINTER;
    }
    *settings = nullptr;
    return ComBoundary([&] {
        const HRESULT hr = m_runtime->config.faults.settings ? E_FAIL : S_OK;
        m_runtime->Record(JournalLine("view.getSettings").Status("hr", hr));
        return FAILED(hr) ? hr : HandOut<ICoreWebView2Settings>(m_settings.Get(), settings);
    });
}

HRESULT CoreWebView::get_Source(LPWSTR* uri)
{
    return CopyToTaskMemory(m_source, uri);
}

HRESULT CoreWebView::Navigate(LPCWSTR uri)
{
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("view.navigate").StringOrNull("uri", uri));
        if (uri == nullptr || !ParseHttpUrl(uri)) {
            return E_INVALIDARG;
        }
        StartNavigation(uri);
        return S_OK;
    });
}

HRESULT CoreWebView::NavigateToString(LPCWSTR htmlContent)
{
    if (htmlContent == nullptr) {
        return E_INVALIDARG;
    }
    return ComBoundary([&] {
        std::wstring html(htmlContent);
        m_runtime->Record(JournalLine("view.navigateToString").Integer("length", static_cast<long long>(html.size())));
        const unsigned long long navigation = ++m_navigation;
        m_source = L"about:blank";
        ShowDocument();
        m_runtime->tasks->Post([self = ComPtr<CoreWebView>(this), navigation, html = std::move(html)] {
            if (navigation == self->m_navigation) {
                self->ApplyDocument(html);
            }
        });
        return S_OK;
    });
}

HRESULT CoreWebView::add_DocumentTitleChanged(
    ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token)
{
    return AddHandler(m_titleHandlers, L"DocumentTitleChanged", eventHandler, token);
}

HRESULT CoreWebView::remove_DocumentTitleChanged(EventRegistrationToken token)
{
    return RemoveHandler(m_titleHandlers, L"DocumentTitleChanged", token);
}

HRESULT CoreWebView::get_DocumentTitle(LPWSTR* title)
{
    return CopyToTaskMemory(m_title, title);
}

HRESULT CoreWebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("view.filterAdded").StringOrNull("uri", uri).Integer("context", resourceContext));
        if (uri == nullptr || resourceContext < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL
            || resourceContext > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER) {
            return E_INVALIDARG;
        }
        m_filters.push_back(Filter{uri, resourceContext});
        return S_OK;
    });
}

HRESULT CoreWebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    if (uri == nullptr) {
        return E_INVALIDARG;
    }
    const auto found = std::find_if(m_filters.begin(), m_filters.end(),
        [&](const Filter& filter) { return filter.uri == uri && filter.context == resourceContext; });
    if (found == m_filters.end()) {
        return E_INVALIDARG;
    }
    m_filters.erase(found);
    return S_OK;
}

HRESULT CoreWebView::add_WebResourceRequested(
    ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token)
{
    return AddHandler(m_requestHandlers, L"WebResourceRequested", eventHandler, token);
}

HRESULT CoreWebView::remove_WebResourceRequested(EventRegistrationToken token)
{
    return RemoveHandler(m_requestHandlers, L"WebResourceRequested", token);
}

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
    const HandlerRegistrations<Handler> snapshot = handlers;
    for (const HandlerRegistration<Handler>& registration : snapshot) {
        const bool stillRegistered = std::any_of(handlers.begin(), handlers.end(),
            [&](const HandlerRegistration<Handler>& current) { return current.token == registration.token; });
        if (stillRegistered) {
            registration.handler->Invoke(this, args);
        }
    }
}

void CoreWebView::StartNavigation(std::wstring url)
{
    const unsigned long long navigation = ++m_navigation;
    m_source = url;
    ShowDocument();
    m_runtime->tasks->Post([self = ComPtr<CoreWebView>(this), navigation, url = std::move(url)] {
        self->SendRequest(navigation, url, 0);
    });
}

bool CoreWebView::IsReported(std::wstring_view url, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const
{
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Filter& filter) {
        return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context)
            && MatchesPattern(filter.uri, url);
    });
}

void CoreWebView::SendRequest(unsigned long long navigation, const std::wstring& url, int redirects)
{
    if (navigation != m_navigation) {
        return;
    }
    const std::optional<HttpUrl> parsed = ParseHttpUrl(url);
    if (!parsed) {
        ApplyDocument(ErrorDocument(url, ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
        return;
    }

    const auto headers = MakeComObject<HttpRequestHeaders>(HeaderList{
        {L"User-Agent", m_settings->UserAgent()},
        {L"Accept", kAccept},
    });
    if (!m_requestHandlers.empty() && IsReported(url, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT)) {
        const auto request = MakeComObject<WebResourceRequest>(url, headers);
        const auto args
            = MakeComObject<WebResourceRequestedEventArgs>(request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        Raise(m_requestHandlers, args.Get());
        if (navigation != m_navigation) {
            return;
        }
    }

    FetchRequest fetch;
    fetch.headers = headers->Items();
    fetch.path = parsed->path;
    if (const HostRedirect* redirect = FindHostRedirect(m_runtime->config, parsed->host)) {
        fetch.secure = false;
        fetch.targetHost = redirect->address;
        fetch.targetPort = redirect->port;
        const bool hasHost = std::any_of(fetch.headers.begin(), fetch.headers.end(),
            [](const auto& header) { return EqualsIgnoringAsciiCase(header.first, L"Host"); });
        if (!hasHost) {
            fetch.headers.emplace_back(L"Host", HostHeaderValue(*parsed));
        }
    } else {
        fetch.secure = parsed->secure;
        fetch.targetHost = parsed->host;
        fetch.targetPort = parsed->port;
    }
    m_runtime->Record(JournalLine("request.sent")
                          .String("url", url)
                          .String("target",
                              (fetch.secure ? L"https://" : L"http://") + fetch.targetHost + L":"
                                  + std::to_wstring(fetch.targetPort) + fetch.path)
                          .Headers("headers", fetch.headers));

    try {
        std::thread([fetch = std::move(fetch), inbox = m_runtime->tasks->Inbox(),
                        anchor = std::weak_ptr<Anchor>(m_anchor), navigation, url, redirects]() mutable {
            FetchResult result = Fetch(fetch);
            inbox->Post([anchor = std::move(anchor), navigation, url = std::move(url), redirects,
                            result = std::move(result)]() mutable {
                if (const std::shared_ptr<Anchor> view = anchor.lock()) {
                    const ComPtr<CoreWebView> self(view->view);
                    self->OnFetchCompleted(navigation, url, redirects, std::move(result));
                }
            });
        }).detach();
    } catch (const std::system_error&) {
        FetchResult failure;
        failure.error = ERROR_NOT_ENOUGH_MEMORY;
        OnFetchCompleted(navigation, url, redirects, std::move(failure));
    }
}

void CoreWebView::OnFetchCompleted(
    unsigned long long navigation, const std::wstring& url, int redirects, FetchResult result)
{
    m_runtime->Record(JournalLine("request.completed")
                          .String("url", url)
                          .Integer("status", result.status)
                          .Integer("error", result.error));
    if (navigation != m_navigation) {
        return;
    }
    if (result.error == 0 && IsRedirect(result.status) && !result.location.empty() && redirects < kMaxRedirects) {
        std::wstring next = ResolveUrl(url, result.location);
        if (ParseHttpUrl(next)) {
            m_source = next;
            ShowDocument();
            SendRequest(navigation, next, redirects + 1);
            return;
        }
    }
    if (result.error != 0) {
        const std::optional<HttpUrl> parsed = ParseHttpUrl(url);
        ApplyDocument(ErrorDocument(parsed ? std::wstring_view(parsed->host) : std::wstring_view(url), result.error));
        return;
    }
    ApplyDocument(DocumentText(result.body));
}

void CoreWebView::ApplyDocument(std::wstring_view html)
{
    const unsigned long long navigation = m_navigation;
    std::wstring title = ExtractDocumentTitle(html);
    const bool changed = title != m_title;
    m_title = std::move(title);
    ShowDocument();
    if (changed) {
        m_runtime->Record(JournalLine("view.titleChanged").String("title", m_title));
        Raise<ICoreWebView2DocumentTitleChangedEventHandler, IUnknown>(m_titleHandlers, nullptr);
    }
    // A title handler that navigated has the last word over the page's refresh.
    if (navigation != m_navigation) {
        return;
    }
    const std::optional<MetaRefresh> refresh = FindMetaRefresh(html);
    if (refresh && refresh->delaySeconds == 0 && !refresh->url.empty()) {
        std::wstring target = ResolveUrl(m_source, refresh->url);
        if (ParseHttpUrl(target)) {
            StartNavigation(std::move(target));
        }
    }
}

void CoreWebView::ShowDocument()
{
    if (m_window) {
        m_window->SetContent(m_title, m_source);
    }
}

} // namespace webview_standin
