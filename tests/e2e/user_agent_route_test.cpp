// The user agent on the wire: every request carries the composed one exactly once,
// whichever route applied it, and the header route's handlers are gone after closing.
#include <gmock/gmock.h>

#include <map>

#include "program_output.h"
#include "shell_fixture.h"

namespace {

using ::testing::ElementsAre;

struct UserAgentRoute {
    const char* name;
    const wchar_t* faults;
    bool putUserAgentCalled; // the settings route was tried as far as put_UserAgent
    bool headerRoute;
};

void PrintTo(const UserAgentRoute& row, std::ostream* out)
{
    *out << row.name;
}

const UserAgentRoute kRoutes[] = {
    {"SettingsRoute", L"", true, false},
    {"NoSettings2", L"no-settings2", false, true},
    {"UserAgentRejected", L"reject-user-agent", true, true},
    {"NoSettingsObject", L"settings", false, true},
};

std::string ComposedUserAgent()
{
    const std::optional<ProgramOutput> output = RunProgram(IdentityToolPath(), kStartTimeout);
    if (!output || output->exitCode != 0) {
        return {};
    }
    return FirstLine(output->standardOutput);
}

// The kinds of the handlers removed, in order; a removal of a token the runtime did not
// know, or of another token than the one registered, is marked.
std::vector<std::string> HandlersRemoved(const Journal& journal)
{
    std::map<std::string, std::optional<std::int64_t>> added;
    std::vector<std::string> kinds;
    for (const JournalEvent& event : journal.events) {
        if (event.name == "view.handlerAdded") {
            added[event.Text("kind")] = event.Integer("token");
        } else if (event.name == "view.handlerRemoved") {
            const std::string kind = event.Text("kind");
            std::string entry = kind;
            if (event.Bool("known") != true) {
                entry += " (unknown token)";
            }
            if (added[kind] != event.Integer("token")) {
                entry += " (another token)";
            }
            kinds.push_back(entry);
        }
    }
    return kinds;
}

size_t HandlersAdded(const Journal& journal, std::string_view kind)
{
    size_t count = 0;
    for (const JournalEvent& event : journal.events) {
        count += event.name == "view.handlerAdded" && event.Text("kind") == kind ? 1 : 0;
    }
    return count;
}

class UserAgentRouteTest : public ShellTest, public ::testing::WithParamInterface<UserAgentRoute> {};

TEST_P(UserAgentRouteTest, EveryRequestCarriesTheComposedUserAgentExactlyOnce)
{
    const UserAgentRoute& route = GetParam();
    const std::string userAgent = ComposedUserAgent();
    ASSERT_FALSE(userAgent.empty()) << "lumora-identity.exe gave no user agent";

    ASSERT_TRUE(Start(route.faults));
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());

    const std::vector<ReceivedRequest> requests = server_.Requests();
    ASSERT_FALSE(requests.empty());
    for (const ReceivedRequest& request : requests) {
        EXPECT_THAT(request.HeaderValues("User-Agent"), ElementsAre(userAgent)) << request.requestLine;
    }

    const Journal journal = CurrentJournal();
    const std::optional<size_t> put = journal.Find("settings.userAgent");
    ASSERT_EQ(put.has_value(), route.putUserAgentCalled);
    if (put) {
        EXPECT_EQ(journal.events[*put].Text("value"), userAgent);
        const std::optional<std::uint32_t> hr = journal.events[*put].Hresult();
        ASSERT_TRUE(hr);
        EXPECT_EQ(static_cast<HRESULT>(*hr) >= 0, !route.headerRoute);
    }
    EXPECT_EQ(HandlersAdded(journal, "WebResourceRequested"), route.headerRoute ? 1u : 0u);
    EXPECT_EQ(HandlersAdded(journal, "DocumentTitleChanged"), 1u);
    EXPECT_EQ(journal.Count("view.filterAdded"), route.headerRoute ? 1u : 0u);
    if (const std::optional<size_t> filter = journal.Find("view.filterAdded")) {
        EXPECT_EQ(journal.events[*filter].Text("uri"), "*");
        EXPECT_EQ(journal.events[*filter].Integer("context"), 0);
    }
    if (route.headerRoute) {
        EXPECT_THAT(HandlersRemoved(journal), ElementsAre("WebResourceRequested", "DocumentTitleChanged"));
    } else {
        EXPECT_THAT(HandlersRemoved(journal), ElementsAre("DocumentTitleChanged"));
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, UserAgentRouteTest, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
