// Request interception: while a handler and a filter want it, every request pauses in
// the engine (Fetch), the handlers see those the filters name, and their header edits
// are what goes out.
#include "core_webview.h"

#include <algorithm>

#include "text/utf8.h"
#include "web_resource_request.h"

namespace webview_standin {

namespace {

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

COREWEBVIEW2_WEB_RESOURCE_CONTEXT ContextOfResourceType(std::string_view type)
{
    static constexpr std::pair<std::string_view, COREWEBVIEW2_WEB_RESOURCE_CONTEXT> kTypes[] = {
        {"Document", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT},
        {"Stylesheet", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET},
        {"Image", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE},
        {"Media", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA},
        {"Font", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT},
        {"Script", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT},
        {"XHR", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST},
        {"Fetch", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH},
        {"TextTrack", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK},
        {"EventSource", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE},
        {"WebSocket", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET},
        {"Manifest", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST},
        {"SignedExchange", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE},
        {"Ping", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING},
        {"CSPViolationReport", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT},
    };
    for (const auto& [name, context] : kTypes) {
        if (name == type) {
            return context;
        }
    }
    return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

} // namespace

HRESULT CoreWebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("view.filterAdded").StringOrNull("uri", uri).Integer("context", resourceContext));
        if (uri == nullptr || resourceContext < COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL
            || resourceContext > COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER) {
            return E_INVALIDARG;
        }
        m_filters.push_back(Filter{uri, resourceContext});
        UpdateInterception();
        return S_OK;
    });
}

HRESULT CoreWebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    if (uri == nullptr) {
        return E_INVALIDARG;
    }
    const auto found = std::find_if(m_filters.begin(), m_filters.end(),
        [&](const Filter& filter) { return filter.uri == uri && filter.context == resourceContext; });
    if (found == m_filters.end()) {
        return E_INVALIDARG;
    }
    m_filters.erase(found);
    UpdateInterception();
    return S_OK;
}

HRESULT CoreWebView::add_WebResourceRequested(
    ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return AddHandler(m_requestHandlers, L"WebResourceRequested", eventHandler, token);
}

HRESULT CoreWebView::remove_WebResourceRequested(EventRegistrationToken token)
{
    if (const HRESULT refused = Refusal(); FAILED(refused)) {
        return refused;
    }
    return RemoveHandler(m_requestHandlers, L"WebResourceRequested", token);
}

void CoreWebView::UpdateInterception()
{
    const bool wanted = !m_requestHandlers.empty() && !m_filters.empty();
    if (wanted == m_intercepting) {
        return;
    }
    m_intercepting = wanted;
    if (wanted) {
        Send("Fetch.enable", Json{{"patterns", Json::array({Json{{"urlPattern", "*"}, {"requestStage", "Request"}}})}});
    } else {
        Send("Fetch.disable", Json::object());
    }
}

bool CoreWebView::IsReported(std::wstring_view url, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const
{
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Filter& filter) {
        return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context)
            && MatchesPattern(filter.uri, url);
    });
}

void CoreWebView::OnRequestPaused(const Json& params)
{
    const Json request = params.value("request", Json::object());
    const std::wstring url = ProtocolText(request, "url");
    const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = ContextOfResourceType(params.value("resourceType", ""));
    Json continued{{"requestId", params.value("requestId", "")}};
    if (!m_requestHandlers.empty() && IsReported(url, context)) {
        HeaderList headers;
        const Json sentHeaders = request.value("headers", Json::object());
        for (const auto& [name, value] : sentHeaders.items()) {
            if (value.is_string()) {
                headers.emplace_back(
                    WideFromProtocolText(name), WideFromProtocolText(value.get_ref<const std::string&>()));
            }
        }
        const auto collection = MakeComObject<HttpRequestHeaders>(std::move(headers));
        const auto args = MakeComObject<WebResourceRequestedEventArgs>(
            MakeComObject<WebResourceRequest>(url, ProtocolText(request, "method"), collection), context);
        Raise(m_requestHandlers, args.Get());
        Json sent = Json::array();
        for (const auto& [name, value] : collection->Items()) {
            sent.push_back(Json{{"name", Utf8FromWide(name)}, {"value", Utf8FromWide(value)}});
        }
        continued["headers"] = std::move(sent);
        m_runtime->Record(JournalLine("request.sent").String("url", url).Headers("headers", collection->Items()));
    }
    Send("Fetch.continueRequest", std::move(continued));
}

} // namespace webview_standin
