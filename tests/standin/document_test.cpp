// Documents given as HTML text, loaded into about:blank: the title the engine gives
// them, titles that scripts set later, and the refresh that leads on to a navigation.
#include "text/utf8.h"
#include "loopback_http_server.h"
#include "standin_fixture.h"

namespace {

using DocumentTest = StandInTest;

// The html is loaded as it stands, and title is what both the event and the property must then
// give.
struct TitleCase {
    const char* name;
    const wchar_t* html;
    const wchar_t* title;
};

// References are decoded before blanks are collapsed: "a&#32;&#32;b&#10;" becomes two blanks and a
// line feed, then "a b". U+00A0 does not count as such a blank and stays at both ends. &#x20AC;
// and &#8364; are one character, as 0x20AC is 8364.
const TitleCase kTitleCases[] = {
    {"plain", L"<html><head><title>Pasar</title></head></html>", L"Pasar"},
    // Without a title of its own the engine names the page by its address.
    {"no title element", L"<html><body><h1>Pasar</h1></body></html>", L"about:blank"},
    {"empty title", L"<title></title>", L"about:blank"},
    {"only blanks", L"<title> \t\r\n </title>", L"about:blank"},
    {"blanks trimmed and collapsed", L"<title>\n   Pasar \t\t Raya\r\n  </title>", L"Pasar Raya"},
    {"entities", L"<title>A &amp; B &lt;C&gt; &quot;D&quot; &#39;E&#39;</title>", L"A & B <C> \"D\" 'E'"},
    {"numeric references", L"<title>&#x20AC;&#8364; &#x1F600;</title>", L"\u20AC\u20AC \U0001F600"},
    {"entity blanks collapse too", L"<title>a&#32;&#32;b&#10;</title>", L"a b"},
    {"no-break space kept", L"<title>&nbsp;x&nbsp;</title>", L"\u00A0x\u00A0"},
    {"unknown entity kept", L"<title>&bogus; &amp</title>", L"&bogus; &"},
    {"case and attributes", L"<TITLE lang=\"id\">Toko</TiTlE>", L"Toko"},
    {"first title wins", L"<title>One</title><title>Two</title>", L"One"},
    {"commented title ignored", L"<!-- <title>Hidden</title> --><title>Shown</title>", L"Shown"},
    {"script text ignored", L"<script>var t = '<title>Script</title>';</script><title>Real</title>", L"Real"},
    {"unclosed title", L"<title>Open ended", L"Open ended"},
    {"non-ASCII", L"<title>Kopi \u2615 \u0411\u0435\u0441\u043F</title>", L"Kopi \u2615 \u0411\u0435\u0441\u043F"},
};

TEST_F(DocumentTest, TitleOfHtmlText)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    // Raised before use, so the titles in between run "marker 1", "marker 2" and so on, and no two
    // are alike.
    int marker = 0;
    for (const TitleCase& c : kTitleCases) {
        SCOPED_TRACE(c.name);
        // A distinct title in between makes every case a change that raises the event.
        ASSERT_TRUE(LoadHtml(view.Get(), L"<title>marker " + std::to_wstring(++marker) + L"</title>"));
        ASSERT_TRUE(LoadHtml(view.Get(), c.html));
        // The last event's text and the property read afterwards are checked separately, since
        // they reach the test by different ways.
        EXPECT_EQ(g_log.titles.back(), c.title);
        EXPECT_EQ(DocumentTitle(view.Get()), c.title);
        EXPECT_EQ(DocumentSource(view.Get()), L"about:blank");
    }
}

TEST_F(DocumentTest, TitleSetByScriptLaterIsReported)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    // The timers fire 300 ms apart, so the two changes come as separate events. Removing the title
    // element leaves the page without a title, and the engine falls back to its address.
    ASSERT_TRUE(LoadHtml(view.Get(),
        L"<title>First</title><script>setTimeout(() => document.title = 'Second', 300);"
        L"setTimeout(() => document.querySelector('title').remove(), 600);</script>"));
    ASSERT_TRUE(PumpUntil([] { return g_log.titles.size() >= 3; }));
    EXPECT_EQ(g_log.titles, (std::vector<std::wstring>{L"First", L"Second", L"about:blank"}));
    for (const HandlerCall& call : g_log.calls) {
        // Events started by a script's timer must arrive like the others: on this thread and from
        // its message loop.
        EXPECT_EQ(call.thread, GetCurrentThreadId());
        EXPECT_TRUE(call.insideDispatch);
    }
}

TEST_F(DocumentTest, TitlesAreHandedOverAsTheDocumentsUtf16)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    // JavaScript's strings may hold lone surrogates; the engine writes them as escapes
    // that a strict JSON reader refuses.
    const std::wstring titles[] = {
        std::wstring(L"lone ") + L'\xD800' + L" high",
        std::wstring(L"lone ") + L'\xDFFF' + L" low",
        std::wstring(L"reversed ") + L'\xDC00' + L'\xD800',
        L"pair \U0001F600 and \\u escaped \"quotes\"",
    };
    // The doubled backslashes leave the escapes to JavaScript, so the page itself builds the lone
    // surrogates. The last title holds a literal backslash followed by "u escaped", which must not
    // be taken for an escape. Each step sets one title and schedules the next 50 ms later, so that
    // one is not overwritten before it is reported.
    ASSERT_TRUE(LoadHtml(view.Get(),
        L"<title>start</title><script>const titles = ['lone \\uD800 high', 'lone \\uDFFF low',"
        L" 'reversed \\uDC00\\uD800', 'pair \\uD83D\\uDE00 and \\\\u escaped \"quotes\"'];"
        L"let next = 0; const step = () => { document.title = titles[next++];"
        L" if (next < titles.length) setTimeout(step, 50); }; setTimeout(step, 50);</script>"));
    // Five events: the title from the markup and the four set by the script.
    ASSERT_TRUE(PumpUntil([] { return g_log.titles.size() >= 5; }));
    EXPECT_EQ(g_log.titles, (std::vector<std::wstring>{L"start", titles[0], titles[1], titles[2], titles[3]}));
    EXPECT_EQ(DocumentTitle(view.Get()), titles[3]);
}

TEST_F(DocumentTest, SameTitleRaisesNoEvent)
{
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(LoadHtml(view.Get(), L"<title>Same</title>"));
    // The blanks are trimmed, so a different document arrives with the title the view already has.
    // Draining the events first gives a wrong second event the time to show up in the log.
    ASSERT_EQ(view->NavigateToString(L"<title> Same </title><p>other body</p>"), S_OK);
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.titles, std::vector<std::wstring>{L"Same"});
}

// The meta element goes into the head of a loading page; follows tells whether the view must leave
// that page by itself.
struct RefreshCase {
    const char* name;
    const wchar_t* meta;
    bool follows;
};

// The last row has the content of a refresh under another http-equiv name, so the content alone
// must not lead to a navigation.
const RefreshCase kRefreshCases[] = {
    {"loading page form", L"<meta http-equiv=\"refresh\" content=\"0; url = http://pasar.example/next\">", true},
    {"upper-case attributes", L"<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0; url=http://pasar.example/next\">", true},
    {"entity in url", L"<meta http-equiv=\"refresh\" content=\"0; url=http://pasar.example/next?a=1&amp;b=2\">", true},
    {"another http-equiv", L"<meta http-equiv=\"content-type\" content=\"0; url=http://pasar.example/next\">", false},
};

TEST_F(DocumentTest, ImmediateRefreshNavigates)
{
    // Names the requested target in the title, so that a title beginning with "Arrived" shows that
    // the answer has become the document.
    LoopbackHttpServer server([](const ReceivedRequest& request) {
        return HttpResponse(200, "<title>Arrived " + request.Target() + "</title>");
    });
    ASSERT_TRUE(server.Listening());
    // The rows name a host in the reserved example domain, yet the requests must end at this
    // server, so its port is passed on before the view is made.
    MapSiteTo(server.Port());
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);

    // Browsers ask for /favicon.ico of their own accord and at no fixed moment, so it is left out;
    // otherwise the counts below would depend on timing. The list is built afresh from the
    // server's requests at each call.
    const auto documents = [&server] {
        std::vector<std::string> targets;
        for (const ReceivedRequest& request : server.Requests()) {
            if (request.Target() != "/favicon.ico") {
                targets.push_back(request.Target());
            }
        }
        return targets;
    };
    for (const RefreshCase& c : kRefreshCases) {
        SCOPED_TRACE(c.name);
        // Taken before the load, because the refresh may already have reached the server by the
        // time the load returns.
        const std::size_t requestsBefore = documents().size();
        ASSERT_TRUE(LoadHtml(view.Get(),
            std::wstring(L"<html><head>") + c.meta + L"<title>Loading " + WideFromUtf8(c.name)
                + L"</title></head></html>"));
        if (c.follows) {
            ASSERT_TRUE(PumpUntil([&] { return DocumentTitle(view.Get()).starts_with(L"Arrived "); }));
            const std::wstring source = DocumentSource(view.Get());
            EXPECT_TRUE(source.starts_with(L"http://pasar.example/next")) << Utf8FromWide(source);
            const std::vector<std::string> targets = documents();
            // Exactly one more document request: the refresh is followed, and not twice.
            ASSERT_EQ(targets.size(), requestsBefore + 1) << ::testing::PrintToString(targets);
            EXPECT_TRUE(targets.back().starts_with("/next"));
        } else {
            // Nothing is expected to happen, so the pending events are run first; a navigation
            // still on its way would otherwise be missed.
            ASSERT_TRUE(DrainEvents(view.Get()));
            EXPECT_EQ(DocumentSource(view.Get()), L"about:blank");
            EXPECT_EQ(documents().size(), requestsBefore);
        }
    }
    // The last row adds no request, so the last target is still that of the third row, whose &amp;
    // must have been decoded to a bare & before the address was used.
    const std::vector<std::string> targets = documents();
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets.back(), "/next?a=1&b=2");
}

} // namespace
