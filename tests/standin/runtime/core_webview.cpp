#include "core_webview.h"

#include <algorithm>
#include <utility>

#include "text/utf8.h"
#include "url.h"
#include "web_resource_request.h"

namespace webview_standin {

namespace {

// The page reports its title through this binding, from a watcher that every new
// document runs and that a document set as text is given.
constexpr char kTitleBinding[] = "lumoraStandInTitle";
constexpr char kTitleWatcher[] = R"JS((() => {
  let last;
  const check = () => {
    if (document.readyState === 'loading' && !document.title) return;
    if (document.title === last) return;
    last = document.title;
    window.lumoraStandInTitle(document.title);
  };
  new MutationObserver(check).observe(document, {subtree: true, childList: true, characterData: true});
  document.addEventListener('DOMContentLoaded', check);
  check();
})();)JS";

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

std::string Utf8Text(std::wstring_view text)
{
    return Utf8FromWide(text);
}

} // namespace

CoreWebView::CoreWebView(std::shared_ptr<Runtime> runtime, std::shared_ptr<ViewWindow> window, PageTarget page)
    : m_runtime(std::move(runtime)), m_window(std::move(window)), m_page(std::move(page))
{
    // The settings may outlive the view: they reach it only while it lives.
    m_settings = MakeComObject<Settings>(m_runtime, m_runtime->browser->DefaultUserAgent(),
        [anchor = std::weak_ptr<CoreWebView*>(m_anchor)](const std::wstring& userAgent) {
            if (const std::shared_ptr<CoreWebView*> view = anchor.lock(); view && *view != nullptr) {
                (*view)->ApplyUserAgent(userAgent);
            }
        });
    m_runtime->browser->Listen(m_page.sessionId, this);
}

CoreWebView::~CoreWebView()
{
    *m_anchor = nullptr;
    ClosePage();
}

void CoreWebView::ClosePage()
{
    if (m_pageOpen) {
        m_pageOpen = false;
        m_runtime->browser->ClosePage(m_page);
    }
}

void CoreWebView::Send(std::string_view method, Json params, DevToolsConnection::Reply reply)
{
    if (!m_pageOpen) {
        return;
    }
    m_runtime->browser->DevTools().Send(method, std::move(params), m_page.sessionId, std::move(reply));
}

void CoreWebView::Initialize(std::function<void(HRESULT)> done)
{
    // The page is ready once every step has been answered: the browser hands a page's
    // new renderer only the steps that the old one has answered, so a navigation that
    // starts sooner could go without the title watcher.
    struct SetUp {
        unsigned unanswered;
        bool failed;
        std::function<void(HRESULT)> done;
    };
    const auto setUp = std::make_shared<SetUp>(SetUp{5, false, std::move(done)});
    const auto answered = [setUp](const Json* result) {
        setUp->failed = setUp->failed || result == nullptr;
        if (--setUp->unanswered == 0) {
            setUp->done(setUp->failed ? E_FAIL : S_OK);
        }
    };
    Send("Page.enable", Json::object(), Settling(answered));
    Send("Runtime.enable", Json::object(), Settling(answered));
    Send("Runtime.addBinding", Json{{"name", kTitleBinding}}, Settling(answered));
    Send("Page.addScriptToEvaluateOnNewDocument", Json{{"source", kTitleWatcher}}, Settling(answered));
    UpdateInterception();
    Send("Page.startScreencast", Json{{"format", "png"}, {"everyNthFrame", 1}}, Settling(answered));
}

void CoreWebView::ApplyUserAgent(const std::wstring& userAgent)
{
    // Likewise a new user agent reaches the next renderer once this one has answered.
    Send("Network.setUserAgentOverride", Json{{"userAgent", Utf8Text(userAgent)}}, Settling({}));
}

DevToolsConnection::Reply CoreWebView::Settling(DevToolsConnection::Reply then)
{
    ++m_settling;
    return [anchor = std::weak_ptr<CoreWebView*>(m_anchor), then = std::move(then)](const Json* result) {
        if (const std::shared_ptr<CoreWebView*> view = anchor.lock(); view && *view != nullptr) {
            (*view)->Settled();
        }
        if (then) {
            then(result);
        }
    };
}

void CoreWebView::Settled()
{
    if (--m_settling != 0) {
        return;
    }
    for (const auto& step : std::exchange(m_afterSettling, {})) {
        step(this);
    }
}

void CoreWebView::WhenSettled(std::function<void(CoreWebView*)> step)
{
    if (m_settling == 0) {
        step(this);
    } else {
        m_afterSettling.push_back(std::move(step));
    }
}

void CoreWebView::Resize(const RECT& bounds)
{
    // The engine's viewport has at least one pixel each way; zero would end the override.
    Send("Emulation.setDeviceMetricsOverride",
        Json{{"width", std::max<LONG>(1, bounds.right - bounds.left)},
            {"height", std::max<LONG>(1, bounds.bottom - bounds.top)}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

HRESULT CoreWebView::get_Settings(ICoreWebView2Settings** settings)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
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
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return CopyToTaskMemory(m_source, uri);
}

HRESULT CoreWebView::Navigate(LPCWSTR uri)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return ComBoundary([&] {
        m_runtime->Record(JournalLine("view.navigate").StringOrNull("uri", uri));
        if (uri == nullptr || (!ParseHttpUrl(uri) && std::wstring_view(uri) != L"about:blank")) {
            return E_INVALIDARG;
        }
        ++m_navigation;
        m_loadingText = false;
        m_source = uri;
        WhenSettled([url = Utf8Text(uri)](CoreWebView* self) { self->Send("Page.navigate", Json{{"url", url}}); });
        return S_OK;
    });
}

HRESULT CoreWebView::NavigateToString(LPCWSTR htmlContent)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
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
        WhenSettled([navigation, html = Utf8Text(html)](CoreWebView* view) { view->LoadText(navigation, html); });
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

HRESULT CoreWebView::add_DocumentTitleChanged(
    ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return AddHandler(m_titleHandlers, L"DocumentTitleChanged", eventHandler, token);
}

HRESULT CoreWebView::remove_DocumentTitleChanged(EventRegistrationToken token)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return RemoveHandler(m_titleHandlers, L"DocumentTitleChanged", token);
}

HRESULT CoreWebView::get_DocumentTitle(LPWSTR* title)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return CopyToTaskMemory(m_title, title);
}

HRESULT CoreWebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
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
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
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
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
    }
    return AddHandler(m_requestHandlers, L"WebResourceRequested", eventHandler, token);
}

HRESULT CoreWebView::remove_WebResourceRequested(EventRegistrationToken token)
{
    if (const HRESULT wrong = WrongThread(); FAILED(wrong)) {
        return wrong;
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
    const HandlerRegistrations<Handler> snapshot = handlers;
    for (const HandlerRegistration<Handler>& registration : snapshot) {
        const bool stillRegistered = std::any_of(handlers.begin(), handlers.end(),
            [&](const HandlerRegistration<Handler>& current) { return current.token == registration.token; });
        if (stillRegistered) {
            registration.handler->Invoke(this, args);
        }
    }
}

void CoreWebView::OnPageEvent(const std::string& method, const Json& params)
{
    if (method == "Runtime.bindingCalled") {
        if (params.value("name", "") == kTitleBinding) {
            OnTitleReported(ProtocolText(params, "payload"));
        }
    } else if (method == "Page.frameNavigated") {
        const Json frame = params.value("frame", Json::object());
        // An error page stands for the address that could not be reached.
        if (!frame.contains("parentId")) {
            m_source = frame.contains("unreachableUrl")
                ? ProtocolText(frame, "unreachableUrl")
                : ProtocolText(frame, "url") + ProtocolText(frame, "urlFragment");
        }
    } else if (method == "Page.loadEventFired") {
        // Once a document has loaded, its title is asked for too, should a report of the
        // watcher's have gone by unseen. The question may reach the next document while
        // it is still loading, before its title is in: that one reports its own.
        Send("Runtime.evaluate",
            Json{{"expression", "document.readyState === 'loading' ? null : document.title"}, {"returnByValue", true}},
            Guarded([](CoreWebView* self, const Json* result) {
                const Json value = result != nullptr ? result->value("result", Json::object()) : Json::object();
                if (value.contains("value") && value["value"].is_string()) {
                    self->OnTitleReported(ProtocolText(value, "value"));
                }
            }));
    } else if (method == "Page.screencastFrame") {
        OnScreencastFrame(params);
    } else if (method == "Fetch.requestPaused") {
        OnRequestPaused(params);
    }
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
            sent.push_back(Json{{"name", Utf8Text(name)}, {"value", Utf8Text(value)}});
        }
        continued["headers"] = std::move(sent);
        m_runtime->Record(JournalLine("request.sent").String("url", url).Headers("headers", collection->Items()));
    }
    Send("Fetch.continueRequest", std::move(continued));
}

void CoreWebView::OnScreencastFrame(const Json& params)
{
    Send("Page.screencastFrameAck", Json{{"sessionId", params.value("sessionId", 0)}});
    const auto data = params.find("data");
    if (data == params.end() || !data->is_string() || !m_window) {
        return;
    }
    if (std::optional<FrameImage> frame = DecodeFrameImage(data->get_ref<const std::string&>())) {
        m_window->ShowFrame(std::move(*frame));
    }
}

} // namespace webview_standin
