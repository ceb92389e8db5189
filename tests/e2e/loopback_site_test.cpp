// The tests' https site itself, reached with WinHTTP (which accepts a self-made
// certificate when told to): it answers over TLS and logs each request with every header
// as it was sent.
#include <gmock/gmock.h>

#include <windows.h>
#include <winhttp.h>

#include "loopback_site.h"
#include "wil/resource.h"

namespace {

using ::testing::ElementsAre;

void CloseWinHttpHandle(HINTERNET handle)
{
    WinHttpCloseHandle(handle);
}

using unique_winhttp_hinternet = wil::unique_any<HINTERNET, CloseWinHttpHandle>;

// The status of one GET of `target` with the extra header, or "error N" of WinHTTP.
std::string Get(std::uint16_t port, const wchar_t* target, const wchar_t* header)
{
    const unique_winhttp_hinternet session(WinHttpOpen(
        L"Lumora site probe", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    const unique_winhttp_hinternet connection(session ? WinHttpConnect(session.get(), L"127.0.0.1", port, 0) : nullptr);
    const unique_winhttp_hinternet request(connection ? WinHttpOpenRequest(connection.get(), L"GET", target, nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE)
                                                      : nullptr);
    if (!request) {
        return "error " + std::to_string(GetLastError());
    }
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_CN_INVALID
        | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags)
        || !WinHttpSendRequest(request.get(), header, static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)
        || !WinHttpReceiveResponse(request.get(), nullptr)
        || !WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
        return "error " + std::to_string(GetLastError());
    }
    return std::to_string(status);
}

TEST(LoopbackSiteTest, AnswersOverTlsAndLogsEveryRequestWithItsHeaders)
{
    LoopbackSite site;
    ASSERT_TRUE(site.Start(L"pasar.example", SitePage{.title = L"Pasar"}));
    EXPECT_EQ(Get(site.Port(), L"/", L"X-Probe: first\r\nX-Second: second"), "200");
    EXPECT_EQ(Get(site.Port(), L"/pixel.png", L"X-Probe: image"), "200");
    EXPECT_EQ(Get(site.Port(), L"/elsewhere", L"X-Probe: none"), "404");

    const std::vector<ReceivedRequest> requests = site.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].requestLine, "GET / HTTP/1.1");
    EXPECT_THAT(requests[0].HeaderValues("x-probe"), ElementsAre("first"));
    EXPECT_THAT(requests[0].HeaderValues("X-Second"), ElementsAre("second"));
    EXPECT_THAT(requests[0].HeaderValues("User-Agent"), ElementsAre("Lumora site probe"));
    EXPECT_EQ(requests[1].Target(), "/pixel.png");
    EXPECT_THAT(requests[1].HeaderValues("X-Probe"), ElementsAre("image"));
    EXPECT_EQ(requests[2].Target(), "/elsewhere");
    EXPECT_TRUE(site.RefusedHandshakes().empty());
}

TEST(LoopbackSiteTest, SwitchesSendTheHostToTheSiteAndTrustItsCertificateOnlyWhenAsked)
{
    EXPECT_EQ(SiteBrowserArguments(L"pasar.example", 8443),
        L"--host-resolver-rules=\"MAP pasar.example 127.0.0.1:8443\" --ignore-certificate-errors");
    EXPECT_EQ(SiteBrowserArguments(L"pasar.example", 8443, false),
        L"--host-resolver-rules=\"MAP pasar.example 127.0.0.1:8443\"");
}

} // namespace
