// What the shell relies on of a real engine, seen from outside: scripts run and change
// the title later, the loading page's refresh is what reaches the site, the runtime's
// own switches decide whether the site's certificate is trusted, and the window shows
// the pixels the engine renders.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "screen_pixels.h"
#include "shell_fixture.h"
#include "start_url.h"

namespace {

using ::testing::ElementsAre;

constexpr wchar_t kFirstSiteTitle[] = L"Pasar Jaya \u00B7 Memuat";

size_t DocumentRequests(const std::vector<ReceivedRequest>& requests)
{
    return static_cast<size_t>(std::count_if(
        requests.begin(), requests.end(), [](const ReceivedRequest& request) { return request.Target() == "/"; }));
}

TEST_F(ShellTest, ATitleSetByTheSitesScriptAfterLoadReachesTheCaption)
{
    m_sitePage = {kFirstSiteTitle, kSiteTitle, {}, {}};
    ASSERT_TRUE(Start());
    std::vector<std::wstring> captions;
    ASSERT_TRUE(WaitForCaption(kSiteTitle, &captions));
    // The document's own title comes first and stays 300 ms: polling sees it.
    ASSERT_GE(captions.size(), 2u);
    EXPECT_EQ(captions[captions.size() - 2], kFirstSiteTitle);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    // One document: the script changed the title, no second load did.
    EXPECT_EQ(DocumentRequests(m_site.Requests()), 1u);
}

TEST_F(ShellTest, TheLoadingPagesRefreshIsTheNavigationThatReachesTheSite)
{
    // The site holds its answer back, so the request arrives while the loading page is shown.
    m_sitePage.documentDelay = std::chrono::milliseconds(2000);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_site.WaitForRequest("/", kCaptionTimeout));
    // Until the site answers, only the loading page can be showing.
    ASSERT_TRUE(WaitForCaption(kLoadingPageTitle));
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_TRUE(CloseAndExpectExitCodeZero());

    const std::vector<ReceivedRequest> requests = m_site.Requests();
    ASSERT_FALSE(requests.empty());
    const ReceivedRequest& document = requests.front();
    EXPECT_EQ(document.requestLine, "GET / HTTP/1.1");
    EXPECT_THAT(document.HeaderValues("Host"), ElementsAre(Utf8FromWide(StartUrlHost())));
    // A top-level navigation of the engine's own, as the refresh makes it.
    EXPECT_THAT(document.HeaderValues("Sec-Fetch-Mode"), ElementsAre("navigate"));
    EXPECT_THAT(document.HeaderValues("Sec-Fetch-Dest"), ElementsAre("document"));
    EXPECT_EQ(DocumentRequests(requests), 1u);
}

TEST_F(ShellTest, WithoutIgnoreCertificateErrorsTheSitesCertificateIsRefused)
{
    m_ignoreCertificateErrors = false;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(m_site.WaitForRefusedHandshake(kCaptionTimeout));
    // The site answered nothing, so nothing of it can reach the caption.
    EXPECT_NE(WindowCaption(m_window), kSiteTitle);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    EXPECT_TRUE(m_site.Requests().empty());
}

bool CloseTo(const Rgb& seen, const Rgb& expected)
{
    // The engine's frames may come lossily compressed.
    constexpr int kTolerance = 8;
    return std::abs(seen.red - expected.red) <= kTolerance && std::abs(seen.green - expected.green) <= kTolerance
        && std::abs(seen.blue - expected.blue) <= kTolerance;
}

std::string Describe(const std::vector<Rgb>& colours)
{
    std::ostringstream text;
    for (const Rgb& colour : colours) {
        text << " (" << int{colour.red} << ", " << int{colour.green} << ", " << int{colour.blue} << ")";
    }
    return text.str();
}

TEST_F(ShellTest, TheWindowShowsThePagesPixels)
{
    const Rgb green{.red = 0x33, .green = 0xAA, .blue = 0x77};
    m_sitePage.background = L"#33aa77";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));

    RECT client{};
    ASSERT_TRUE(GetClientRect(m_window, &client));
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(m_window, &origin));
    const RECT area{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    // A grid over the client area, corners' neighbourhoods included.
    std::vector<POINT> points;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            points.push_back({area.left + 2 + (client.right - 5) * i / 4, area.top + 2 + (client.bottom - 5) * j / 4});
        }
    }
    // The frame arrives after the title does; poll until it is painted.
    const auto deadline = std::chrono::steady_clock::now() + kCaptionTimeout;
    std::vector<Rgb> seen;
    while (true) {
        const std::optional<std::vector<Rgb>> colours = ScreenColours(area, points);
        ASSERT_TRUE(colours) << "no screenshot of the display";
        seen = *colours;
        if (std::all_of(seen.begin(), seen.end(), [&](const Rgb& colour) { return CloseTo(colour, green); })
            || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](const Rgb& colour) { return CloseTo(colour, green); }))
        << "the client area shows" << Describe(seen);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

} // namespace
