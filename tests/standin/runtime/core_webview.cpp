#include "core_webview.h"

#include <utility>

#include "text/utf8.h"
#include "title_watch.h"

namespace webview_standin {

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
    if (m_window) {
        m_window->SetInput(this);
    }
}

CoreWebView::~CoreWebView()
{
    *m_anchor = nullptr;
    if (m_window) {
        m_window->SetInput(nullptr);
    }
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
    Send("Network.setUserAgentOverride", Json{{"userAgent", Utf8FromWide(userAgent)}}, Settling({}));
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

void CoreWebView::OnPageEvent(const std::string& method, const Json& params)
{
    if (method == "Runtime.bindingCalled") {
        if (params.value("name", "") == kTitleBinding) {
            OnTitleReported(ProtocolText(params, "payload"));
        }
    } else if (method == "Page.frameNavigated") {
        OnFrameNavigated(params);
    } else if (method == "Page.loadEventFired") {
        OnLoadEventFired();
    } else if (method == "Page.screencastFrame") {
        OnScreencastFrame(params);
    } else if (method == "Fetch.requestPaused") {
        OnRequestPaused(params);
    }
}

} // namespace webview_standin
