// The journal: every line is a JSON object with a monotonic time stamp, and a bring-up
// with one page load leaves its calls in order, with their fields, and the requests
// that the handlers edited with the headers that went out.
#include <algorithm>

#include "text/utf8.h"
#include "journal_reader.h"
#include "loopback_http_server.h"
#include "standin_fixture.h"

namespace {

// Each test takes a new journal path before any view exists, drives a view through ordinary calls,
// then parses the file and compares it with those calls. SetUp runs the base fixture first and
// then obtains the path; ReadEvents parses the file behind it, and the free helpers narrow the
// result to one name or one field. The file is read while the view is still alive, so the tests
// also depend on lines being written by then, not at shutdown.
class JournalTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        m_path = UseNewJournal();
    }

    // The events written; a line that is not one JSON object with its event and time
    // fails the test.
    std::vector<JournalEvent> ReadEvents() const
    {
        Journal journal = ReadJournal(m_path);
        if (!journal.opened) {
            ADD_FAILURE() << "no journal file";
            return {};
        }
        // These failures are not fatal: the events that did parse are still returned, so a broken
        // line is reported together with the comparisons that follow.
        EXPECT_FALSE(journal.lastLineUnfinished) << "last line unfinished";
        for (const std::string& line : journal.malformedLines) {
            ADD_FAILURE() << "not a JSON object: " << line;
        }
        // A member of a local is not moved implicitly on return; without std::move the whole
        // vector would be copied.
        return std::move(journal.events);
    }

    std::wstring m_path;
};

// Copies the matching events in file order. The result is empty when none match, so callers check
// the size before they index it.
std::vector<JournalEvent> Events(const std::vector<JournalEvent>& events, std::string_view name)
{
    std::vector<JournalEvent> found;
    for (const JournalEvent& event : events) {
        if (event.name == name) {
            found.push_back(event);
        }
    }
    return found;
}

// An absent field yields a null pointer and counts as false, so a true result proves that the key
// was written with an explicit JSON null.
bool IsNull(const JournalEvent& event, std::string_view key)
{
    const nlohmann::json* value = event.Field(key);
    return value != nullptr && value->is_null();
}

TEST_F(JournalTest, BringUpAndLoadAreRecordedInOrder)
{
    LoopbackHttpServer server([](const ReceivedRequest&) { return HttpResponse(200, "<title>Pasar Raya</title>"); });
    ASSERT_TRUE(server.Listening());
    MapSiteTo(server.Port());

    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ASSERT_EQ(PutUserAgent(view.Get(), L"Lumora/Journal"), S_OK);
    ASSERT_EQ(view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), S_OK);
    EventRegistrationToken route{};
    ASSERT_EQ(view->add_WebResourceRequested(MakeUserAgentRoute().Get(), &route), S_OK);
    // Quotes, backslash and text beyond ASCII, all escaped.
    ASSERT_TRUE(LoadHtml(view.Get(),
        L"<meta http-equiv=\"refresh\" content=\"0; url=http://pasar.example/\">"
        L"<title>q\"b\\s caf\u00E9 \u20AC \U0001F600</title>"));
    // The second title comes from the site, so by now the refresh has been followed and the
    // document request has gone out. Reading the journal earlier could miss both.
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Pasar Raya"));
    EXPECT_EQ(view->remove_WebResourceRequested(route), S_OK);
    // The second removal uses a spent token on purpose: it still returns S_OK, and only the
    // journal's "known" field tells the two apart.
    EXPECT_EQ(view->remove_WebResourceRequested(route), S_OK);

    const std::vector<JournalEvent> lines = ReadEvents();
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> events;
    // Starting at -1 lets a first stamp of 0 pass. Equal stamps pass too; only a step backwards
    // fails. The engine's own requests are left out of the order but not out of this check.
    std::int64_t previous = -1;
    for (const JournalEvent& line : lines) {
        // The engine's own requests (the favicon) come whenever it makes them.
        if (line.name != "request.sent") {
            events.push_back(line.name);
        }
        EXPECT_GE(line.tUs, previous) << line.name;
        previous = line.tUs;
    }
    // The first view.handlerAdded is the title handler that CreateView registers, ahead of the
    // test's own calls. The two title changes belong to the string page and to the site's page.
    const std::vector<std::string> expected = {
        "journal.open",
        "environment.create",
        "environment.completed",
        "controller.create",
        "controller.completed",
        "controller.bounds",
        "view.handlerAdded",
        "view.getSettings",
        "settings.userAgent",
        "view.filterAdded",
        "view.handlerAdded",
        "view.navigateToString",
        "view.titleChanged",
        "view.titleChanged",
        "view.handlerRemoved",
        "view.handlerRemoved",
    };
    // Fatal, because the lookups by occurrence below rely on exactly this sequence.
    ASSERT_EQ(events, expected);

    // Each event by its name and, for a repeated one, its occurrence.
    const auto Event = [&lines](std::string_view name, int occurrence = 0) -> const JournalEvent& {
        // Static because the lambda returns a reference, which must outlive the call even when
        // nothing matches.
        static const JournalEvent none;
        for (const JournalEvent& line : lines) {
            // The count drops only on a name match. With occurrence 1, the first match compares 1
            // with 0 and leaves 0; the second match is returned.
            if (line.name == name && occurrence-- == 0) {
                return line;
            }
        }
        ADD_FAILURE() << "no " << name;
        return none;
    };
    EXPECT_EQ(Event("journal.open").Integer("pid"), static_cast<std::int64_t>(GetCurrentProcessId()));
    EXPECT_GT(Event("journal.open").Integer("process_age_us").value_or(-1), 0);
    EXPECT_EQ(Event("environment.create").Bool("checkRunningInstance"), true);
    EXPECT_EQ(Event("environment.create").Integer("runtimeType"), 0);
    EXPECT_TRUE(IsNull(Event("environment.create"), "userDataFolder"));
    EXPECT_EQ(Event("environment.create").Bool("options"), false);
    EXPECT_EQ(Event("environment.completed").Text("hr"), "0x00000000");
    EXPECT_EQ(
        Event("controller.create").Integer("parent"), static_cast<long long>(reinterpret_cast<UINT_PTR>(Parent())));
    RECT client{};
    GetClientRect(Parent(), &client);
    EXPECT_EQ(Event("controller.bounds").Integer("right"), client.right);
    EXPECT_EQ(Event("controller.bounds").Integer("bottom"), client.bottom);
    EXPECT_EQ(Event("view.handlerAdded").Text("kind"), "DocumentTitleChanged");
    EXPECT_EQ(Event("settings.userAgent").Text("value"), "Lumora/Journal");
    EXPECT_EQ(Event("settings.userAgent").Text("hr"), "0x00000000");
    EXPECT_EQ(Event("view.filterAdded").Text("uri"), "*");
    // COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL has the value 0.
    EXPECT_EQ(Event("view.filterAdded").Integer("context"), 0);
    EXPECT_EQ(Event("view.handlerAdded", 1).Text("kind"), "WebResourceRequested");
    EXPECT_EQ(Event("view.handlerAdded", 1).Integer("token"), route.value);
    EXPECT_GT(Event("view.navigateToString").Integer("length").value_or(0), 0);
    // Compared after JSON decoding, so the escapes are gone and plain UTF-8 remains: U+00E9 is C3
    // A9, U+20AC is E2 82 AC and U+1F600 is F0 9F 98 80.
    EXPECT_EQ(Event("view.titleChanged").Text("title"), "q\"b\\s caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");

    const auto sent = std::find_if(lines.begin(), lines.end(), [](const JournalEvent& line) {
        return line.name == "request.sent" && line.Text("url") == "http://pasar.example/";
    });
    ASSERT_NE(sent, lines.end());
    const nlohmann::json* headers = sent->Field("headers");
    ASSERT_NE(headers, nullptr);
    ASSERT_TRUE(headers->is_array());
    // Headers are an array of name and value pairs, which can hold a repeated name. A second
    // User-Agent would show up here as a second element.
    std::vector<std::string> agents;
    for (const nlohmann::json& header : *headers) {
        ASSERT_TRUE(header.is_array());
        ASSERT_EQ(header.size(), 2u);
        // get<std::string>() throws on any other type, so the types are asserted first.
        ASSERT_TRUE(header[0].is_string() && header[1].is_string());
        if (header[0] == "User-Agent") {
            agents.push_back(header[1].get<std::string>());
        }
    }
    EXPECT_EQ(agents, std::vector<std::string>{Utf8FromWide(g_routeUserAgent)});
    std::vector<std::string> documentAgents;
    for (const ReceivedRequest& request : server.Requests()) {
        if (request.Target() == "/") {
            documentAgents = request.HeaderValues("User-Agent");
        }
    }
    // The journal's headers must equal what the server received, not just what the handler asked
    // for.
    EXPECT_EQ(documentAgents, agents);

    EXPECT_EQ(Event("view.titleChanged", 1).Text("title"), "Pasar Raya");
    EXPECT_EQ(Event("view.handlerRemoved").Bool("known"), true);
    EXPECT_EQ(Event("view.handlerRemoved", 1).Bool("known"), false);
    EXPECT_EQ(Event("view.handlerRemoved", 1).Integer("token"), route.value);
}

TEST_F(JournalTest, RejectedUserAgentIsRecorded)
{
    SetVariable(L"WEBVIEW_STANDIN_FAULTS", L"reject-user-agent");
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    EXPECT_EQ(PutUserAgent(view.Get(), L"Lumora/Rejected"), E_ACCESSDENIED);
    // The view stays usable after the rejection. No server runs here, and the test waits for no
    // page: only the call itself has to be recorded.
    ASSERT_EQ(view->Navigate(L"http://pasar.example/"), S_OK);

    const std::vector<JournalEvent> lines = ReadEvents();
    const std::vector<JournalEvent> userAgents = Events(lines, "settings.userAgent");
    ASSERT_EQ(userAgents.size(), 1u);
    EXPECT_EQ(userAgents[0].Text("value"), "Lumora/Rejected");
    // 0x80070005 is E_ACCESSDENIED, the same result the caller got; a failed call is still
    // journaled, once, with the value it tried to set.
    EXPECT_EQ(userAgents[0].Text("hr"), "0x80070005");
    const std::vector<JournalEvent> navigations = Events(lines, "view.navigate");
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].Text("uri"), "http://pasar.example/");
}

} // namespace
