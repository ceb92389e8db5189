// The user agent on the wire: every request, the document's and its image's, carries the
// composed one exactly once, whichever route applied it, and the header route's
// handlers are gone after closing; it names this machine's processor and model
// although the shell's UI thread is a single-threaded apartment, where a WMI query gets
// nothing.
#include <gmock/gmock.h>

#include <map>

#include "identity/field_sanitizer.h"
#include "identity/missing_value.h"
#include "program_output.h"
#include "shell_fixture.h"
#include "user_agent_layout.h"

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

std::string IdentityToolOutput()
{
    const std::optional<ProgramOutput> output = RunProgram(IdentityToolPath(), kStartTimeout);
    if (!output || output->exitCode != 0) {
        return {};
    }
    return output->standardOutput;
}

std::string ComposedUserAgent()
{
    return FirstLine(IdentityToolOutput());
}

// The value on the diagnostic tool's line "<label>: <value>", empty when it has none.
std::wstring LabelledToolValue(const std::string& output, const std::string& label)
{
    const std::string prefix = "\n" + label + ": ";
    const size_t start = output.find(prefix);
    if (start == std::string::npos) {
        return {};
    }
    const size_t value = start + prefix.size();
    const size_t end = output.find("\r\n", value);
    return WideFromValidUtf8(output.substr(value, end == std::string::npos ? std::string::npos : end - value))
        .value_or(std::wstring());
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

class StandinUserAgentRouteTest : public StandinShellTest, public ::testing::WithParamInterface<UserAgentRoute> {};

TEST_P(StandinUserAgentRouteTest, EveryRequestCarriesTheComposedUserAgentExactlyOnce)
{
    const UserAgentRoute& route = GetParam();
    const std::string userAgent = ComposedUserAgent();
    ASSERT_FALSE(userAgent.empty()) << "lumora-identity.exe gave no user agent";

    ASSERT_TRUE(Start(route.faults));
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    // The site's page shows an image: a subresource request that the engine makes.
    ASSERT_TRUE(m_site.WaitForRequest("/pixel.png", kCaptionTimeout));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());

    const std::vector<ReceivedRequest> requests = m_site.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().requestLine, "GET / HTTP/1.1");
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
    EXPECT_EQ(HandlersAdded(journal, "ProcessFailed"), 1u);
    EXPECT_EQ(journal.Count("view.filterAdded"), route.headerRoute ? 1u : 0u);
    if (const std::optional<size_t> filter = journal.Find("view.filterAdded")) {
        EXPECT_EQ(journal.events[*filter].Text("uri"), "*");
        EXPECT_EQ(journal.events[*filter].Integer("context"), 0);
    }
    if (route.headerRoute) {
        EXPECT_THAT(
            HandlersRemoved(journal), ElementsAre("WebResourceRequested", "DocumentTitleChanged", "ProcessFailed"));
    } else {
        EXPECT_THAT(HandlersRemoved(journal), ElementsAre("DocumentTitleChanged", "ProcessFailed"));
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, StandinUserAgentRouteTest, ::testing::ValuesIn(kRoutes),
    [](const auto& info) { return std::string(info.param.name); });

// Under Wine an activating first show leaves the thread an implicit single-threaded
// apartment, a non-activating one leaves it without COM; the shell makes it one itself
// either way.
struct ShowCase {
    const char* name;
    std::optional<WORD> showCommand;
};

void PrintTo(const ShowCase& row, std::ostream* out)
{
    *out << row.name;
}

const ShowCase kShows[] = {
    {"ShowDefault", std::nullopt},
    {"ShowMinNoActive", static_cast<WORD>(SW_SHOWMINNOACTIVE)},
};

class UserAgentOfThisMachineTest : public ShellTest, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(UserAgentOfThisMachineTest, NamesTheProcessorAndModelThatWmiGivesAThreadOutsideAnyApartment)
{
    // The tool's labelled lines come from probes on its main thread, which has no COM,
    // so each of their queries joins the multithreaded apartment.
    const std::string tool = IdentityToolOutput();
    const std::string toolLine = FirstLine(tool);
    ASSERT_FALSE(toolLine.empty()) << "lumora-identity.exe gave no user agent";
    const std::wstring processor = SanitizeUserAgentField(LabelledToolValue(tool, "Normalised processor"));
    const std::wstring model = SanitizeUserAgentField(LabelledToolValue(tool, "Machine model"));
    ASSERT_NE(processor, kMissingValue) << "Win32_Processor gave nothing";
    ASSERT_NE(model, kMissingValue) << "no machine model from WMI";

    ASSERT_TRUE(Start({}, ShellPath(), GetParam().showCommand));
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());

    const std::vector<ReceivedRequest> requests = m_site.Requests();
    ASSERT_FALSE(requests.empty());
    const std::vector<std::string> sent = requests.front().HeaderValues("User-Agent");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front(), toolLine);
    const std::optional<std::wstring> wide = WideFromValidUtf8(sent.front());
    ASSERT_TRUE(wide);
    const std::optional<testing_user_agent::UserAgentFields> fields = testing_user_agent::SplitUserAgent(*wide);
    ASSERT_TRUE(fields) << sent.front();
    EXPECT_EQ(fields->processor, processor);
    EXPECT_EQ(fields->model, model);
}

INSTANTIATE_TEST_SUITE_P(FirstShow, UserAgentOfThisMachineTest, ::testing::ValuesIn(kShows),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
