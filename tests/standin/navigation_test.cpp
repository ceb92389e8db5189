// Navigations over HTTP against a loopback server standing in for the site: the
// headers that go out, the documents that come back, failures and stale results.
#include <wil/resource.h>
#include <wrl/event.h>

#include "text/utf8.h"
#include "journal_reader.h"
#include "loopback_http_server.h"
#include "standin_fixture.h"
#include "wil/resource.h"

namespace {

constexpr wchar_t kSite[] = L"https://pasar.example/";
constexpr char kDefaultUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) LumoraStandIn/1.0";

class NavigationTest : public StandInTest {
protected:
    void RouteSiteTo(unsigned port)
    {
        SetVariable(
            L"WEBVIEW_STANDIN_HOSTS", L"other.example=127.0.0.1:1, pasar.example=127.0.0.1:" + std::to_wstring(port));
    }
};

struct UserAgentCase {
    const char* name;
    const wchar_t* settingsUserAgent; // null: not set
    const wchar_t* filter; // null: no request handler
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT filterContext;
    const char* expected; // null: the route's value
};

const UserAgentCase kUserAgentCases[] = {
    {"runtime default", nullptr, nullptr, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, kDefaultUserAgent},
    {"through settings", L"Lumora/2026.5.11 (settings)", nullptr, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
        "Lumora/2026.5.11 (settings)"},
    {"header route", nullptr, L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, nullptr},
    {"route over settings", L"Lumora/settings", L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, nullptr},
    {"route for documents", nullptr, L"https://pasar.example/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, nullptr},
    {"filter for another site", nullptr, L"https://other.example/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
        kDefaultUserAgent},
    {"filter for images", nullptr, L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, kDefaultUserAgent},
};

TEST_F(NavigationTest, UserAgentGoesOutExactlyOnce)
{
    for (const UserAgentCase& c : kUserAgentCases) {
        SCOPED_TRACE(c.name);
        g_log = HandlerLog{};
        LoopbackHttpServer server(
            [](const ReceivedRequest&) { return HttpResponse(200, "<title>Pasar Raya</title>"); });
        ASSERT_TRUE(server.Listening());
        RouteSiteTo(server.Port());
        const ComPtr<ICoreWebView2> view = CreateView();
        ASSERT_TRUE(view);

        if (c.settingsUserAgent != nullptr) {
            ComPtr<ICoreWebView2Settings> settings;
            ASSERT_EQ(view->get_Settings(&settings), S_OK);
            ComPtr<ICoreWebView2Settings2> settings2;
            ASSERT_EQ(settings.As(&settings2), S_OK);
            ASSERT_EQ(settings2->put_UserAgent(c.settingsUserAgent), S_OK);
        }
        if (c.filter != nullptr) {
            ASSERT_EQ(view->AddWebResourceRequestedFilter(c.filter, c.filterContext), S_OK);
            EventRegistrationToken token{};
            ASSERT_EQ(view->add_WebResourceRequested(MakeUserAgentRoute().Get(), &token), S_OK);
        }

        ASSERT_EQ(view->Navigate(kSite), S_OK);
        EXPECT_EQ(DocumentSource(view.Get()), kSite);
        ASSERT_TRUE(WaitForTitle(view.Get(), L"Pasar Raya"));

        const std::vector<ReceivedRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].text.starts_with("GET / HTTP/1.1\r\n")) << requests[0].text;
        const std::string expected = c.expected != nullptr ? c.expected : Utf8FromWide(g_routeUserAgent);
        EXPECT_EQ(requests[0].HeaderValues("User-Agent"), std::vector<std::string>{expected}) << requests[0].text;
        EXPECT_EQ(requests[0].HeaderValues("Host"), std::vector<std::string>{"pasar.example"});

        const bool routed = c.expected == nullptr;
        EXPECT_EQ(g_log.requestUris.size(), routed ? 1u : 0u);
        if (routed && !g_log.requestUris.empty()) {
            EXPECT_EQ(g_log.requestUris[0], kSite);
            EXPECT_EQ(g_log.requestContexts[0], COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        }
        for (const HandlerCall& call : g_log.calls) {
            EXPECT_EQ(call.thread, GetCurrentThreadId());
            EXPECT_TRUE(call.insideDispatch);
        }
    }
}

TEST_F(NavigationTest, HeaderCollectionEdits)
{
    LoopbackHttpServer server([](const ReceivedRequest&) { return HttpResponse(200, "<title>Edited</title>"); });
    ASSERT_TRUE(server.Listening());
    RouteSiteTo(server.Port());
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), S_OK);
    EventRegistrationToken token{};
    const auto editor = Microsoft::WRL::Callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            ComPtr<ICoreWebView2HttpRequestHeaders> headers;
            if (FAILED(args->get_Request(&request)) || FAILED(request->get_Headers(&headers))) {
                return S_OK;
            }
            wil::unique_cotaskmem_string method;
            request->get_Method(method.put());
            BOOL hasAgent = FALSE;
            headers->Contains(L"user-agent", &hasAgent);
            PWSTR missing = reinterpret_cast<PWSTR>(0x1);
            const HRESULT missingHr = headers->GetHeader(L"X-Missing", &missing);
            g_log.requestUris.push_back(std::wstring(method.get()) + (hasAgent ? L" agent" : L" none")
                + (FAILED(missingHr) && missing == nullptr ? L" missing" : L" present"));
            headers->SetHeader(L"X-Lumora", L"first");
            headers->SetHeader(L"x-lumora", L"second");
            headers->SetHeader(L"Accept", L"text/html");
            headers->SetHeader(L"X-Broken", L"a\r\nX-Injected: b");
            return S_OK;
        });
    ASSERT_EQ(view->add_WebResourceRequested(editor.Get(), &token), S_OK);
    ASSERT_EQ(view->Navigate(kSite), S_OK);
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Edited"));

    EXPECT_EQ(g_log.requestUris, std::vector<std::wstring>{L"GET agent missing"});
    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].HeaderValues("X-Lumora"), std::vector<std::string>{"second"});
    EXPECT_EQ(requests[0].HeaderValues("Accept"), std::vector<std::string>{"text/html"});
    EXPECT_TRUE(requests[0].HeaderValues("X-Broken").empty());
    EXPECT_TRUE(requests[0].HeaderValues("X-Injected").empty());
}

struct ResponseCase {
    const char* name;
    const wchar_t* path;
    const wchar_t* title;
    const wchar_t* source; // the address once loaded
};

const ResponseCase kResponseCases[] = {
    {"ok", L"/", L"Home", L"https://pasar.example/"},
    {"error status shows the body", L"/missing", L"Not here", L"https://pasar.example/missing"},
    {"redirect followed", L"/old", L"Home", L"https://pasar.example/"},
    {"relative redirect", L"/shop/old", L"Shop", L"https://pasar.example/shop/new"},
    {"page refresh", L"/refresh", L"Shop", L"https://pasar.example/shop/new"},
};

std::string SiteResponse(const ReceivedRequest& request)
{
    const std::string target = request.Target();
    if (target == "/") {
        return HttpResponse(200, "<title>Home</title>");
    }
    if (target == "/old") {
        return HttpResponse(301, "", "Location: https://pasar.example/\r\n");
    }
    if (target == "/shop/old") {
        return HttpResponse(302, "", "Location: new\r\n");
    }
    if (target == "/shop/new") {
        return HttpResponse(200, "<title>Shop</title>");
    }
    if (target == "/refresh") {
        return HttpResponse(200, "<meta http-equiv=refresh content='0; url=/shop/new'><title>Wait</title>");
    }
    return HttpResponse(404, "<title>Not here</title>");
}

TEST_F(NavigationTest, ResponsesBecomeTheDocument)
{
    LoopbackHttpServer server(SiteResponse);
    ASSERT_TRUE(server.Listening());
    RouteSiteTo(server.Port());
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    for (const ResponseCase& c : kResponseCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadHtml(view.Get(), L"<title>before " + WideFromUtf8(c.name) + L"</title>"));
        ASSERT_EQ(view->Navigate((std::wstring(L"https://pasar.example") + c.path).c_str()), S_OK);
        ASSERT_TRUE(WaitForTitle(view.Get(), c.title)) << Utf8FromWide(DocumentTitle(view.Get()));
        EXPECT_EQ(DocumentSource(view.Get()), c.source);
    }
}

TEST_F(NavigationTest, RefusedConnectionShowsAnErrorDocument)
{
    const unsigned port = UnusedLoopbackPort();
    ASSERT_NE(port, 0u);
    RouteSiteTo(port);
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->Navigate(L"https://pasar.example/katalog"), S_OK);
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Cannot reach pasar.example"));
    EXPECT_EQ(g_log.titles, std::vector<std::wstring>{L"Cannot reach pasar.example"});
    EXPECT_EQ(DocumentSource(view.Get()), L"https://pasar.example/katalog");
}

TEST_F(NavigationTest, InvalidAddressIsRefused)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    for (const wchar_t* address : {L"", L"pasar.example", L"ftp://pasar.example/", L"https://", L"http://:80/"}) {
        SCOPED_TRACE(Utf8FromWide(address));
        EXPECT_EQ(view->Navigate(address), E_INVALIDARG);
        EXPECT_EQ(DocumentSource(view.Get()), L"about:blank");
    }
    EXPECT_EQ(view->Navigate(nullptr), E_INVALIDARG);
}

TEST_F(NavigationTest, ResultOfAnOlderNavigationIsDropped)
{
    // The slow answer is held back until the newer navigation has loaded.
    const wil::unique_handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(release);
    LoopbackHttpServer server([event = release.get()](const ReceivedRequest& request) {
        if (request.Target() == "/slow") {
            WaitForSingleObject(event, 10000);
            return HttpResponse(200, "<title>Slow</title>");
        }
        return HttpResponse(200, "<title>Fast</title>");
    });
    ASSERT_TRUE(server.Listening());
    RouteSiteTo(server.Port());
    const std::wstring journal = UseNewJournal();
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);

    ASSERT_EQ(view->Navigate(L"https://pasar.example/slow"), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return !server.Requests().empty(); }));
    ASSERT_EQ(view->Navigate(L"https://pasar.example/fast"), S_OK);
    EXPECT_EQ(DocumentSource(view.Get()), L"https://pasar.example/fast");
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Fast"));
    SetEvent(release.get());
    // The runtime records a completed request before it decides whether it is stale.
    ASSERT_TRUE(PumpUntil([&] { return ReadJournal(journal).Count("request.completed") == 2; }));
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(g_log.titles, std::vector<std::wstring>{L"Fast"});
    EXPECT_EQ(DocumentTitle(view.Get()), L"Fast");
}

} // namespace
