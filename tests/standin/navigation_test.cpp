// Navigations through the engine against a loopback site that the browser's host rules
// reach: the user agent and the header edits that go out on documents and
// subresources, the requests the handlers see, and what comes back.
#include <wil/resource.h>
#include <wrl/event.h>

#include <algorithm>

#include "text/utf8.h"
#include "loopback_http_server.h"
#include "standin_fixture.h"

namespace {

// A loopback server plays a small site under a mapped host name, and the tests compare what the
// handlers logged in g_log, what the server received and what the view reports as title and
// address. The fixture owns the server and maps its port before a test creates its view; a test
// that needs another port maps it again before creating its own. Results arrive through the
// message pump, so a test waits for a title or a request before it reads the logs. Both logs grow
// as a test runs, so the test with several browsers clears g_log and remembers where the server's
// list stood.
constexpr wchar_t kSite[] = L"http://pasar.example/";
// A page with a subresource.
constexpr char kPage[] = "<title>Pasar Raya</title><img src='/pixel.svg'>";
constexpr char kPixel[] = "<svg xmlns='http://www.w3.org/2000/svg' width='1' height='1'/>";

// The answer depends on the target alone, so repeated requests get the same page. Titles differ
// between pages because the tests recognise a loaded page by its title.
std::string SiteResponse(const ReceivedRequest& request)
{
    const std::string target = request.Target();
    if (target == "/pixel.svg") {
        return HttpResponse(200, kPixel);
    }
    if (target == "/") {
        return HttpResponse(200, kPage);
    }
    if (target == "/old") {
        // The extra header text carries its own line ending.
        return HttpResponse(301, "", "Location: http://pasar.example/\r\n");
    }
    if (target == "/shop/old") {
        // A relative address: "new" resolved against /shop/old gives /shop/new.
        return HttpResponse(302, "", "Location: new\r\n");
    }
    if (target == "/shop/new") {
        return HttpResponse(200, "<title>Shop</title>");
    }
    if (target == "/refresh") {
        return HttpResponse(200, "<meta http-equiv=refresh content='0; url=/shop/new'><title>Wait</title>");
    }
    // Also answers the engine's favicon request. The body has a title so that a test can see that
    // an error status still shows its page.
    return HttpResponse(404, "<title>Not here</title>");
}

// The one request for the target among those from the given one on; null, with the
// failure reported, unless there is exactly one.
std::optional<ReceivedRequest> OnlyRequest(
    const LoopbackHttpServer& server, const std::string& target, std::size_t from = 0)
{
    std::optional<ReceivedRequest> found;
    // One snapshot for the whole search: requests that arrive meanwhile do not disturb the loop. A
    // start beyond its end finds nothing and is reported as no request.
    const std::vector<ReceivedRequest> requests = server.Requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
        const ReceivedRequest& request = requests[i];
        if (request.Target() == target) {
            if (found) {
                ADD_FAILURE() << "more than one request for " << target;
                return std::nullopt;
            }
            found = request;
        }
    }
    if (!found) {
        ADD_FAILURE() << "no request for " << target;
    }
    return found;
}

class NavigationTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its site.
        ASSERT_TRUE(m_server.Listening());
        MapSiteTo(m_server.Port());
    }

    // Meant for polling: it reports nothing when the image is not there yet. The start is clamped
    // to the list's size so that the iterator cannot pass the end.
    bool ImageRequested(std::size_t from) const
    {
        const std::vector<ReceivedRequest> requests = m_server.Requests();
        return std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(std::min(from, requests.size())),
            requests.end(), [](const ReceivedRequest& request) { return request.Target() == "/pixel.svg"; });
    }

    // Built anew with each test's fixture, so its request list starts empty. It is destroyed after
    // TearDown and therefore still answers while the base fixture cleans up.
    LoopbackHttpServer m_server{SiteResponse};
};

// Whose user agent a request is expected to carry: the engine's default, the one put through the
// settings, or the one the request handler writes.
enum class Agent { Engine, Settings, Route };

// The document and the image have separate expectations because a filter's context may cover just
// one of them. The context has no effect when the filter is null.
struct UserAgentCase {
    const char* name;
    const wchar_t* settingsUserAgent; // null: not set
    const wchar_t* filter; // null: no request handler
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT filterContext;
    Agent document;
    Agent image;
};

constexpr wchar_t kSettingsUserAgent[] = L"Lumora/2026.5.11 (settings)";

// The rule behind the rows: the route wins where its filter matches the request, else the settings
// apply, else the engine's default. In "route for images" the page therefore goes out with the
// settings' agent and /pixel.svg with the route's.
const UserAgentCase kUserAgentCases[] = {
    {"engine default", nullptr, nullptr, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, Agent::Engine, Agent::Engine},
    {"through settings", kSettingsUserAgent, nullptr, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, Agent::Settings,
        Agent::Settings},
    {"header route", nullptr, L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, Agent::Route, Agent::Route},
    {"route over settings", kSettingsUserAgent, L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, Agent::Route,
        Agent::Route},
    {"route for documents", nullptr, L"http://pasar.example/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
        Agent::Route, Agent::Engine},
    {"route for images", kSettingsUserAgent, L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE, Agent::Settings,
        Agent::Route},
    {"filter for another site", nullptr, L"http://other.example/*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
        Agent::Engine, Agent::Engine},
};

TEST_F(NavigationTest, UserAgentGoesOutExactlyOnceOnEveryRequest)
{
    for (const UserAgentCase& c : kUserAgentCases) {
        SCOPED_TRACE(c.name);
        // Empties the calls and requests of the previous case and drops the references the log
        // holds to that case's controller.
        g_log = HandlerLog{};
        // A browser of each case's own: nothing of an earlier case's page (its cache, a
        // request still in flight, a browser still closing) reaches this one.
        SetVariable(L"WEBVIEW2_USER_DATA_FOLDER", NewFolder(L"profile"));
        // The server is shared by all cases, so this case's requests are those from here on.
        const std::size_t from = m_server.Requests().size();
        const ComPtr<ICoreWebView2> view = CreateView();
        ASSERT_TRUE(view);
        // Read before the settings are changed, since the getter returns the new value afterwards.
        // The check for "Chrome/" makes sure the later comparisons use a real agent and not an
        // empty string.
        const std::wstring engineUserAgent = SettingsUserAgent(view.Get());
        EXPECT_NE(engineUserAgent.find(L"Chrome/"), std::wstring::npos) << Utf8FromWide(engineUserAgent);

        if (c.settingsUserAgent != nullptr) {
            ASSERT_EQ(PutUserAgent(view.Get(), c.settingsUserAgent), S_OK);
            EXPECT_EQ(SettingsUserAgent(view.Get()), c.settingsUserAgent);
        }
        // The filter chooses the requests and the handler edits them. Both are in place before
        // Navigate, so the document's own request is covered too.
        if (c.filter != nullptr) {
            ASSERT_EQ(view->AddWebResourceRequestedFilter(c.filter, c.filterContext), S_OK);
            EventRegistrationToken token{};
            ASSERT_EQ(view->add_WebResourceRequested(MakeUserAgentRoute().Get(), &token), S_OK);
        }

        ASSERT_EQ(view->Navigate(kSite), S_OK);
        // Checked without waiting for the page: the view reports the new address as soon as
        // Navigate has returned.
        EXPECT_EQ(DocumentSource(view.Get()), kSite);
        ASSERT_TRUE(WaitForTitle(view.Get(), L"Pasar Raya"));
        // The title can arrive before the engine asks for the image, so the title alone does not
        // show that both requests are in.
        ASSERT_TRUE(PumpUntil([&] { return ImageRequested(from); }));

        const auto expected = [&](Agent agent) {
            // Only the chosen branch is evaluated: a null settingsUserAgent is never turned into a
            // string as long as no row names Agent::Settings without setting one.
            return Utf8FromWide(agent == Agent::Engine ? engineUserAgent
                    : agent == Agent::Settings         ? std::wstring(c.settingsUserAgent)
                                                       : g_routeUserAgent);
        };
        const std::optional<ReceivedRequest> document = OnlyRequest(m_server, "/", from);
        const std::optional<ReceivedRequest> image = OnlyRequest(m_server, "/pixel.svg", from);
        ASSERT_TRUE(document && image);
        EXPECT_TRUE(document->text.starts_with("GET / HTTP/1.1\r\n")) << document->text;
        // The whole list is compared, so a doubled header fails as well as a wrong value. This
        // matters most for "route over settings", where two sources offer an agent.
        EXPECT_EQ(document->HeaderValues("User-Agent"), std::vector<std::string>{expected(c.document)});
        EXPECT_EQ(image->HeaderValues("User-Agent"), std::vector<std::string>{expected(c.image)});
        // The mapping changes where the connection goes, not the request: Host carries neither the
        // loopback address nor the port.
        EXPECT_EQ(document->HeaderValues("Host"), std::vector<std::string>{"pasar.example"});

        // What the route saw: the site's requests that its filter names, in order.
        std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> routed;
        // The two lists run in parallel, one entry each per routed request. The favicon is skipped
        // because the engine asks for it at a time of its own.
        for (std::size_t i = 0; i < g_log.requestUris.size(); ++i) {
            if (g_log.requestUris[i] != L"http://pasar.example/favicon.ico") {
                routed.emplace_back(g_log.requestUris[i], g_log.requestContexts[i]);
            }
        }
        std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> expectedRoutes;
        if (c.document == Agent::Route) {
            expectedRoutes.emplace_back(kSite, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
        }
        if (c.image == Agent::Route) {
            expectedRoutes.emplace_back(L"http://pasar.example/pixel.svg", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE);
        }
        // Without a Route expectation the list must be empty, which shows that a filter for
        // another site never calls the handler.
        EXPECT_EQ(routed, expectedRoutes);
        for (const HandlerCall& call : g_log.calls) {
            // Handlers must run on the thread that created the view, and only while it dispatches
            // messages.
            EXPECT_EQ(call.thread, GetCurrentThreadId());
            EXPECT_TRUE(call.insideDispatch);
        }
    }
}

TEST_F(NavigationTest, RemovingTheHandlerStopsInterception)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    const std::string engineUserAgent = Utf8FromWide(SettingsUserAgent(view.Get()));
    // Limited to documents so that images and the favicon do not add to the count of logged
    // requests.
    ASSERT_EQ(view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT), S_OK);
    EventRegistrationToken token{};
    ASSERT_EQ(view->add_WebResourceRequested(MakeUserAgentRoute().Get(), &token), S_OK);
    ASSERT_EQ(view->Navigate(L"http://pasar.example/shop/new"), S_OK);
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Shop"));
    ASSERT_EQ(g_log.requestUris.size(), 1u);

    // The filter stays in place; only the handler goes. The second page must then leave the count
    // at 1 and carry the engine's agent again.
    ASSERT_EQ(view->remove_WebResourceRequested(token), S_OK);
    ASSERT_EQ(view->Navigate(kSite), S_OK);
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Pasar Raya"));
    EXPECT_EQ(g_log.requestUris.size(), 1u);
    const std::optional<ReceivedRequest> shop = OnlyRequest(m_server, "/shop/new");
    const std::optional<ReceivedRequest> home = OnlyRequest(m_server, "/");
    ASSERT_TRUE(shop && home);
    EXPECT_EQ(shop->HeaderValues("User-Agent"), std::vector<std::string>{Utf8FromWide(g_routeUserAgent)});
    EXPECT_EQ(home->HeaderValues("User-Agent"), std::vector<std::string>{engineUserAgent});
}

TEST_F(NavigationTest, HeaderCollectionEdits)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT), S_OK);
    EventRegistrationToken token{};
    const auto editor = Microsoft::WRL::Callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            ComPtr<ICoreWebView2WebResourceRequest> request;
            ComPtr<ICoreWebView2HttpRequestHeaders> headers;
            // Leaving early logs nothing, so the comparison of requestUris after the load fails
            // instead of the error passing unnoticed.
            if (FAILED(args->get_Request(&request)) || FAILED(request->get_Headers(&headers))) {
                return S_OK;
            }
            wil::unique_cotaskmem_string method;
            request->get_Method(method.put());
            BOOL hasAgent = FALSE;
            // Asked in lower case on purpose: header names are matched without regard to case.
            headers->Contains(L"user-agent", &hasAgent);
            // Starts as a non-null dummy, so finding null afterwards proves that GetHeader cleared
            // it on failure.
            PWSTR missing = reinterpret_cast<PWSTR>(0x1);
            const HRESULT missingHr = headers->GetHeader(L"X-Missing", &missing);
            // Packs the three findings into one string, such as "GET agent missing", to be
            // compared after the load.
            g_log.requestUris.push_back(std::wstring(method.get()) + (hasAgent ? L" agent" : L" none")
                + (FAILED(missingHr) && missing == nullptr ? L" missing" : L" present"));
            headers->SetHeader(L"X-Lumora", L"first");
            // The same name in another case must replace the first value: the server is to see one
            // X-Lumora header, "second".
            headers->SetHeader(L"x-lumora", L"second");
            headers->SetHeader(L"Accept", L"text/html");
            // The value contains a line break, which would start a further header on the wire.
            // Neither X-Broken nor X-Injected may reach the server.
            headers->SetHeader(L"X-Broken", L"a\r\nX-Injected: b");
            headers->RemoveHeader(L"Upgrade-Insecure-Requests");
            return S_OK;
        });
    ASSERT_EQ(view->add_WebResourceRequested(editor.Get(), &token), S_OK);
    ASSERT_EQ(view->Navigate(L"http://pasar.example/shop/new"), S_OK);
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Shop"));

    EXPECT_EQ(g_log.requestUris, std::vector<std::wstring>{L"GET agent missing"});
    const std::optional<ReceivedRequest> request = OnlyRequest(m_server, "/shop/new");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->HeaderValues("X-Lumora"), std::vector<std::string>{"second"});
    EXPECT_EQ(request->HeaderValues("Accept"), std::vector<std::string>{"text/html"});
    EXPECT_TRUE(request->HeaderValues("Upgrade-Insecure-Requests").empty()) << request->text;
    EXPECT_TRUE(request->HeaderValues("X-Broken").empty());
    EXPECT_TRUE(request->HeaderValues("X-Injected").empty());
}

// The title tells when the page has loaded; the source is the final address, after redirects or a
// refresh, and so may differ from the path asked for.
struct ResponseCase {
    const char* name;
    const wchar_t* path;
    const wchar_t* title;
    const wchar_t* source; // the address once loaded
};

const ResponseCase kResponseCases[] = {
    {.name = "ok", .path = L"/", .title = L"Pasar Raya", .source = L"http://pasar.example/"},
    {.name = "error status shows the body",
        .path = L"/missing",
        .title = L"Not here",
        .source = L"http://pasar.example/missing"},
    {.name = "redirect followed", .path = L"/old", .title = L"Pasar Raya", .source = L"http://pasar.example/"},
    {.name = "relative redirect", .path = L"/shop/old", .title = L"Shop", .source = L"http://pasar.example/shop/new"},
    {.name = "page refresh", .path = L"/refresh", .title = L"Shop", .source = L"http://pasar.example/shop/new"},
};

TEST_F(NavigationTest, ResponsesBecomeTheDocument)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    for (const ResponseCase& c : kResponseCases) {
        SCOPED_TRACE(c.name);
        // Gives the view a title of its own between cases. The last two both end at "Shop", so
        // without this step the wait could be met by the page of the case before.
        ASSERT_TRUE(LoadHtml(view.Get(), L"<title>before " + WideFromUtf8(c.name) + L"</title>"));
        ASSERT_EQ(view->Navigate((std::wstring(L"http://pasar.example") + c.path).c_str()), S_OK);
        ASSERT_TRUE(WaitForTitle(view.Get(), c.title)) << Utf8FromWide(DocumentTitle(view.Get()));
        // Polled rather than read once, so the address need not have settled by the time the title
        // is seen.
        EXPECT_TRUE(PumpUntil([&] { return DocumentSource(view.Get()) == c.source; }))
            << Utf8FromWide(DocumentSource(view.Get()));
    }
}

TEST_F(NavigationTest, RefusedConnectionShowsTheEnginesErrorPage)
{
    const unsigned port = UnusedLoopbackPort();
    ASSERT_NE(port, 0u);
    // Replaces the mapping made in SetUp, before the view is created, so the site's name now leads
    // to a port where nothing listens.
    MapSiteTo(port);
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_EQ(view->Navigate(L"http://pasar.example/katalog"), S_OK);
    ASSERT_TRUE(PumpUntil([] { return !g_log.titles.empty(); }));
    // The engine names its error page after the host it could not reach.
    EXPECT_NE(g_log.titles.back().find(L"pasar.example"), std::wstring::npos) << Utf8FromWide(g_log.titles.back());
    // The error page keeps the address that was asked for.
    EXPECT_EQ(DocumentSource(view.Get()), L"http://pasar.example/katalog");
}

TEST_F(NavigationTest, InvalidAddressIsRefused)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    // Empty, without a scheme, with a scheme that is not accepted, and twice without a host. Each
    // is refused by the call itself and leaves the view on its blank page.
    for (const wchar_t* address : {L"", L"pasar.example", L"ftp://pasar.example/", L"https://", L"http://:80/"}) {
        SCOPED_TRACE(Utf8FromWide(address));
        EXPECT_EQ(view->Navigate(address), E_INVALIDARG);
        EXPECT_EQ(DocumentSource(view.Get()), L"about:blank");
    }
    // Kept out of the loop, which makes text of the address for its trace and cannot do so from a
    // null pointer.
    EXPECT_EQ(view->Navigate(nullptr), E_INVALIDARG);
}

TEST_F(NavigationTest, OlderNavigationGivesWayToANewerOne)
{
    // The slow answer is held back until the newer navigation has loaded, or for two
    // seconds: the engine may send the newer request only once the older one has its
    // answer, which it then drops.
    const wil::unique_handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(release);
    // The handler keeps a plain copy of the event's handle. The event is declared before the
    // server and so is closed only after the server is gone.
    LoopbackHttpServer server([event = release.get()](const ReceivedRequest& request) {
        if (request.Target() == "/slow") {
            WaitForSingleObject(event, 2000);
            return HttpResponse(200, "<title>Slow</title>");
        }
        return HttpResponse(200, "<title>Fast</title>");
    });
    ASSERT_TRUE(server.Listening());
    MapSiteTo(server.Port());
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);

    ASSERT_EQ(view->Navigate(L"http://pasar.example/slow"), S_OK);
    // Waits until the slow request has reached the server, so the newer navigation really
    // interrupts one under way.
    ASSERT_TRUE(PumpUntil([&] { return !server.Requests().empty(); }));
    ASSERT_EQ(view->Navigate(L"http://pasar.example/fast"), S_OK);
    EXPECT_EQ(DocumentSource(view.Get()), L"http://pasar.example/fast");
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Fast"));
    SetEvent(release.get());
    // Lets events still queued arrive first; a late "Slow" title would then be in the log when it
    // is compared.
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.titles, std::vector<std::wstring>{L"Fast"});
}

} // namespace
