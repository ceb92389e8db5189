// The journal: every line is a JSON object with a monotonic time stamp, and a bring-up
// with one page load leaves its calls and requests in order, with their fields.
#include <wil/resource.h>

#include "journal_reader.h"
#include "loopback_http_server.h"
#include "standin_fixture.h"
#include "utf8_conversion.h"

namespace {

class JournalTest : public StandInTest {
protected:
    void SetUp() override
    {
        StandInTest::SetUp();
        wchar_t directory[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, directory);
        m_path = std::wstring(directory) + L"lumora-standin-journal-" + std::to_wstring(GetCurrentProcessId()) + L"-"
            + std::to_wstring(GetTickCount64()) + L".jsonl";
        DeleteFileW(m_path.c_str());
        SetVariable(L"WEBVIEW_STANDIN_JOURNAL", m_path);
    }

    void TearDown() override
    {
        DeleteFileW(m_path.c_str());
        StandInTest::TearDown();
    }

    // Each line parsed; a line that is not one JSON object with its event and time fails the test.
    std::vector<JsonValue> ReadLines() const
    {
        std::vector<JsonValue> lines;
        Journal journal = ReadJournal(m_path);
        if (!journal.opened) {
            ADD_FAILURE() << "no journal file";
            return lines;
        }
        EXPECT_FALSE(journal.lastLineUnfinished) << "last line unfinished";
        for (const std::string& line : journal.malformedLines) {
            ADD_FAILURE() << "not a JSON object: " << line;
        }
        for (JournalEvent& event : journal.events) {
            lines.push_back(std::move(event.fields));
        }
        return lines;
    }

    std::wstring m_path;
};

std::string Text(const JsonValue& line, std::string_view name)
{
    const JsonValue* value = line.Find(name);
    return value != nullptr && value->kind == JsonValue::Kind::String ? value->text : "<missing " + std::string(name) + ">";
}

long long Integer(const JsonValue& line, std::string_view name)
{
    const JsonValue* value = line.Find(name);
    return value != nullptr && value->kind == JsonValue::Kind::Integer ? value->integer : -1;
}

std::vector<JsonValue> Events(const std::vector<JsonValue>& lines, std::string_view event)
{
    std::vector<JsonValue> found;
    for (const JsonValue& line : lines) {
        if (Text(line, "event") == event) {
            found.push_back(line);
        }
    }
    return found;
}

TEST_F(JournalTest, BringUpAndLoadAreRecordedInOrder)
{
    LoopbackHttpServer server([](const ReceivedRequest&) { return HttpResponse(200, "<title>Pasar Raya</title>"); });
    ASSERT_TRUE(server.Listening());
    SetVariable(L"WEBVIEW_STANDIN_HOSTS", L"pasar.example=127.0.0.1:" + std::to_wstring(server.Port()));

    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(view->get_Settings(&settings), S_OK);
    ComPtr<ICoreWebView2Settings2> settings2;
    ASSERT_EQ(settings.As(&settings2), S_OK);
    ASSERT_EQ(settings2->put_UserAgent(L"Lumora/Journal"), S_OK);
    ASSERT_EQ(view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), S_OK);
    EventRegistrationToken route{};
    ASSERT_EQ(view->add_WebResourceRequested(MakeUserAgentRoute().Get(), &route), S_OK);
    // Quotes, backslash, a control character and text beyond ASCII, all escaped.
    ASSERT_TRUE(LoadHtml(view.Get(),
        L"<meta http-equiv=\"refresh\" content=\"0; url=https://pasar.example/\">"
        L"<title>q\"b\\s&#1; caf\u00E9 \u20AC \U0001F600</title>"));
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Pasar Raya"));
    EXPECT_EQ(view->remove_WebResourceRequested(route), S_OK);
    EXPECT_EQ(view->remove_WebResourceRequested(route), S_OK);

    const std::vector<JsonValue> lines = ReadLines();
    ASSERT_FALSE(lines.empty());
    std::vector<std::string> events;
    long long previous = -1;
    for (const JsonValue& line : lines) {
        events.push_back(Text(line, "event"));
        const long long time = Integer(line, "t_us");
        EXPECT_GE(time, previous) << events.back();
        previous = time;
    }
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
        "request.sent",
        "request.completed",
        "view.titleChanged",
        "view.handlerRemoved",
        "view.handlerRemoved",
    };
    ASSERT_EQ(events, expected);

    EXPECT_EQ(Integer(lines[0], "pid"), static_cast<long long>(GetCurrentProcessId()));
    EXPECT_GT(Integer(lines[0], "process_age_us"), 0);
    EXPECT_EQ(lines[1].Find("browserExecutableFolder")->kind, JsonValue::Kind::Null);
    EXPECT_EQ(lines[1].Find("userDataFolder")->kind, JsonValue::Kind::Null);
    EXPECT_FALSE(lines[1].Find("options")->boolean);
    EXPECT_EQ(Text(lines[2], "hr"), "0x00000000");
    EXPECT_EQ(Integer(lines[3], "parent"), static_cast<long long>(reinterpret_cast<UINT_PTR>(Parent())));
    RECT client{};
    GetClientRect(Parent(), &client);
    EXPECT_EQ(Integer(lines[5], "right"), client.right);
    EXPECT_EQ(Integer(lines[5], "bottom"), client.bottom);
    EXPECT_EQ(Text(lines[6], "kind"), "DocumentTitleChanged");
    EXPECT_EQ(Text(lines[8], "value"), "Lumora/Journal");
    EXPECT_EQ(Text(lines[8], "hr"), "0x00000000");
    EXPECT_EQ(Text(lines[9], "uri"), "*");
    EXPECT_EQ(Integer(lines[9], "context"), 0);
    EXPECT_EQ(Text(lines[10], "kind"), "WebResourceRequested");
    EXPECT_EQ(Integer(lines[10], "token"), route.value);
    EXPECT_GT(Integer(lines[11], "length"), 0);
    EXPECT_EQ(Text(lines[12], "title"), "q\"b\\s\x01 caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");

    const JsonValue& sent = lines[13];
    EXPECT_EQ(Text(sent, "url"), "https://pasar.example/");
    EXPECT_EQ(Text(sent, "target"), "http://127.0.0.1:" + std::to_string(server.Port()) + "/");
    const JsonValue* headers = sent.Find("headers");
    ASSERT_NE(headers, nullptr);
    ASSERT_EQ(headers->kind, JsonValue::Kind::Array);
    std::vector<std::string> agents;
    std::vector<std::string> hosts;
    for (const JsonValue& header : headers->items) {
        ASSERT_EQ(header.items.size(), 2u);
        if (header.items[0].text == "User-Agent") {
            agents.push_back(header.items[1].text);
        } else if (header.items[0].text == "Host") {
            hosts.push_back(header.items[1].text);
        }
    }
    EXPECT_EQ(agents, std::vector<std::string>{Utf8FromWide(g_routeUserAgent)});
    EXPECT_EQ(hosts, std::vector<std::string>{"pasar.example"});
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].HeaderValues("User-Agent"), agents);

    EXPECT_EQ(Integer(lines[14], "status"), 200);
    EXPECT_EQ(Integer(lines[14], "error"), 0);
    EXPECT_EQ(Text(lines[15], "title"), "Pasar Raya");
    EXPECT_EQ(lines[16].Find("known")->boolean, true);
    EXPECT_EQ(lines[17].Find("known")->boolean, false);
    EXPECT_EQ(Integer(lines[17], "token"), route.value);
}

TEST_F(JournalTest, RefusedRequestRecordsItsError)
{
    const unsigned port = UnusedLoopbackPort();
    SetVariable(L"WEBVIEW_STANDIN_HOSTS", L"pasar.example=127.0.0.1:" + std::to_wstring(port));
    SetVariable(L"WEBVIEW_STANDIN_FAULTS", L"reject-user-agent");
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    ComPtr<ICoreWebView2Settings> settings;
    ASSERT_EQ(view->get_Settings(&settings), S_OK);
    ComPtr<ICoreWebView2Settings2> settings2;
    ASSERT_EQ(settings.As(&settings2), S_OK);
    EXPECT_EQ(settings2->put_UserAgent(L"Lumora/Rejected"), E_ACCESSDENIED);
    ASSERT_EQ(view->Navigate(L"https://pasar.example/"), S_OK);
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Cannot reach pasar.example"));

    const std::vector<JsonValue> lines = ReadLines();
    const std::vector<JsonValue> userAgents = Events(lines, "settings.userAgent");
    ASSERT_EQ(userAgents.size(), 1u);
    EXPECT_EQ(Text(userAgents[0], "hr"), "0x80070005");
    const std::vector<JsonValue> navigations = Events(lines, "view.navigate");
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(Text(navigations[0], "uri"), "https://pasar.example/");
    const std::vector<JsonValue> completed = Events(lines, "request.completed");
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(Integer(completed[0], "status"), 0);
    EXPECT_NE(Integer(completed[0], "error"), 0);
    const std::vector<JsonValue> titles = Events(lines, "view.titleChanged");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(Text(titles[0], "title"), "Cannot reach pasar.example");
}

} // namespace
