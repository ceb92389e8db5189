#include "browser/user_agent_application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/shell_globals.h"
#include "identity/user_agent.h"
#include "webview_fakes.h"

namespace {

constexpr wchar_t kComposedUserAgent[] = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) Lumora/TRH7C2M4Q/2026.5.11";

using Calls = std::vector<std::wstring>;

class UserAgentApplication : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeCalls().clear();
        g_webResourceRequestedToken = {};
        g_userAgent = kComposedUserAgent;
        view.settings = &settings;
    }
    void TearDown() override { g_webResourceRequestedToken = {}; }

    // Calls the operation the way bring-up does: with an owning reference to the view.
    void Apply()
    {
        wil::com_ptr<ICoreWebView2> reference(&view);
        SetUserAgentWithFallback(reference);
    }

    FakeSettings settings;
    FakeWebView view;
};

TEST_F(UserAgentApplication, SettingsThatAcceptTheUserAgentNeedNoFilterAndNoHandler)
{
    Apply();

    EXPECT_EQ(settings.userAgent, kComposedUserAgent);
    EXPECT_EQ(FakeCalls(),
        (Calls{L"view.get_Settings", L"settings.QueryInterface(Settings2)",
            L"settings.put_UserAgent(" + std::wstring(kComposedUserAgent) + L")"}));
    EXPECT_TRUE(view.filters.empty());
    EXPECT_TRUE(view.requestHandlers.empty());
    EXPECT_EQ(g_webResourceRequestedToken.value, 0);
    EXPECT_EQ(settings.references, 1);
    EXPECT_EQ(view.references, 1);
}

struct FallbackCase {
    const char* name;
    HRESULT getSettingsResult;
    bool handsOutSettings;
    bool offersSettings2;
    HRESULT putUserAgentResult;
    Calls settingsCalls;
};

class HeaderRoute : public UserAgentApplication, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(HeaderRoute, AddsTheFilterAndOneHandlerThatStampsEveryRequest)
{
    const FallbackCase& row = GetParam();
    view.getSettingsResult = row.getSettingsResult;
    view.settings = row.handsOutSettings ? &settings : nullptr;
    settings.offersSettings2 = row.offersSettings2;
    settings.putUserAgentResult = row.putUserAgentResult;

    Apply();

    Calls expected = row.settingsCalls;
    expected.insert(expected.end(), {L"view.AddWebResourceRequestedFilter(*, 0)", L"view.add_WebResourceRequested"});
    EXPECT_EQ(FakeCalls(), expected);
    ASSERT_EQ(view.filters.size(), 1u);
    EXPECT_EQ(view.filters[0].first, L"*");
    EXPECT_EQ(view.filters[0].second, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    ASSERT_EQ(view.requestHandlers.size(), 1u);
    EXPECT_NE(g_webResourceRequestedToken.value, 0);
    EXPECT_EQ(g_webResourceRequestedToken.value, view.requestHandlers[0].token);
    EXPECT_TRUE(settings.userAgent.empty());

    // The view's reference is the only one left on the handler.
    ICoreWebView2WebResourceRequestedEventHandler* handler = view.requestHandlers[0].handler.Get();
    EXPECT_EQ(ReferenceCount(handler), 1u);

    // Every request leaves with exactly one User-Agent, the composed one.
    FakeHeaders headers;
    headers.headers = {
        {L"User-Agent", L"Mozilla/5.0 LumoraStandIn/1.0"}, {L"Accept", L"text/html"}, {L"user-agent", L"second copy"}};
    FakeRequest request;
    request.headers = &headers;
    FakeRequestArgs args;
    args.request = &request;
    EXPECT_EQ(handler->Invoke(&view, &args), S_OK);
    EXPECT_EQ(headers.ValuesOf(L"User-Agent"), Calls{kComposedUserAgent});
    EXPECT_EQ(headers.ValuesOf(L"Accept"), Calls{L"text/html"});

    // A second call while the handler is registered adds nothing.
    FakeCalls().clear();
    const INT64 token = g_webResourceRequestedToken.value;
    Apply();
    EXPECT_EQ(FakeCalls(), row.settingsCalls);
    EXPECT_EQ(view.filters.size(), 1u);
    EXPECT_EQ(view.requestHandlers.size(), 1u);
    EXPECT_EQ(g_webResourceRequestedToken.value, token);

    EXPECT_EQ(settings.references, 1);
    EXPECT_EQ(view.references, 1);
    EXPECT_EQ(headers.references, 1);
    EXPECT_EQ(request.references, 1);
    EXPECT_EQ(args.references, 1);
}

INSTANTIATE_TEST_SUITE_P(SettingsRouteFails, HeaderRoute,
    ::testing::Values(FallbackCase{.name = "NoSettings2",
                          .getSettingsResult = S_OK,
                          .handsOutSettings = true,
                          .offersSettings2 = false,
                          .putUserAgentResult = S_OK,
                          .settingsCalls = {L"view.get_Settings", L"settings.QueryInterface(Settings2)"}},
        FallbackCase{.name = "UserAgentRefused",
            .getSettingsResult = S_OK,
            .handsOutSettings = true,
            .offersSettings2 = true,
            .putUserAgentResult = E_ACCESSDENIED,
            .settingsCalls = {L"view.get_Settings", L"settings.QueryInterface(Settings2)",
                L"settings.put_UserAgent(" + std::wstring(kComposedUserAgent) + L")"}},
        FallbackCase{.name = "GetSettingsFails",
            .getSettingsResult = E_FAIL,
            .handsOutSettings = false,
            .offersSettings2 = true,
            .putUserAgentResult = S_OK,
            .settingsCalls = {L"view.get_Settings"}},
        FallbackCase{.name = "GetSettingsYieldsNothing",
            .getSettingsResult = S_OK,
            .handsOutSettings = false,
            .offersSettings2 = true,
            .putUserAgentResult = S_OK,
            .settingsCalls = {L"view.get_Settings"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UserAgentApplication, HandlerAnswersOnlyItsOwnInterfaces)
{
    settings.offersSettings2 = false;
    Apply();
    ASSERT_EQ(view.requestHandlers.size(), 1u);
    IUnknown* handler = view.requestHandlers[0].handler.Get();

    wil::com_ptr<IUnknown> unknown;
    EXPECT_EQ(handler->QueryInterface(IID_IUnknown, unknown.put_void()), S_OK);
    EXPECT_NE(unknown.get(), nullptr);
    wil::com_ptr<ICoreWebView2WebResourceRequestedEventHandler> own;
    EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2WebResourceRequestedEventHandler, own.put_void()), S_OK);
    EXPECT_NE(own.get(), nullptr);
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2DocumentTitleChangedEventHandler, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST_F(UserAgentApplication, HandlerSendsTheUserAgentAsItIsWhenTheRequestLeaves)
{
    settings.offersSettings2 = false;
    Apply();
    ASSERT_EQ(view.requestHandlers.size(), 1u);
    auto& handler = view.requestHandlers[0].handler;

    for (const std::wstring userAgent : {L"first composition", L"second composition"}) {
        g_userAgent = userAgent;
        FakeHeaders headers;
        FakeRequest request;
        request.headers = &headers;
        FakeRequestArgs args;
        args.request = &request;
        EXPECT_EQ(handler->Invoke(&view, &args), S_OK);
        EXPECT_EQ(headers.ValuesOf(L"User-Agent"), Calls{userAgent});
    }
}

struct RequestCase {
    const char* name;
    bool hasArgs;
    HRESULT getRequestResult;
    bool handsOutRequest;
    HRESULT getHeadersResult;
    bool handsOutHeaders;
};

class RequestWithoutHeaders : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestWithoutHeaders, PassesUnchanged)
{
    const RequestCase& row = GetParam();
    g_userAgent = kComposedUserAgent;
    FakeCalls().clear();
    FakeHeaders headers;
    headers.headers = {{L"User-Agent", L"Mozilla/5.0 LumoraStandIn/1.0"}};
    FakeRequest request;
    request.getHeadersResult = row.getHeadersResult;
    request.headers = row.handsOutHeaders ? &headers : nullptr;
    FakeRequestArgs args;
    args.getRequestResult = row.getRequestResult;
    args.request = row.handsOutRequest ? &request : nullptr;

    EXPECT_EQ(OnWebResourceRequested(nullptr, row.hasArgs ? &args : nullptr), S_OK);

    EXPECT_EQ(headers.ValuesOf(L"User-Agent"), Calls{L"Mozilla/5.0 LumoraStandIn/1.0"});
    for (const auto& call : FakeCalls()) {
        EXPECT_EQ(call.find(L"headers."), std::wstring::npos) << call;
    }
    EXPECT_EQ(headers.references, 1);
    EXPECT_EQ(request.references, 1);
    EXPECT_EQ(args.references, 1);
}

INSTANTIATE_TEST_SUITE_P(Failures, RequestWithoutHeaders,
    ::testing::Values(RequestCase{.name = "NoArgs",
                          .hasArgs = false,
                          .getRequestResult = S_OK,
                          .handsOutRequest = true,
                          .getHeadersResult = S_OK,
                          .handsOutHeaders = true},
        RequestCase{.name = "GetRequestFails",
            .hasArgs = true,
            .getRequestResult = E_FAIL,
            .handsOutRequest = false,
            .getHeadersResult = S_OK,
            .handsOutHeaders = true},
        RequestCase{.name = "GetRequestYieldsNothing",
            .hasArgs = true,
            .getRequestResult = S_OK,
            .handsOutRequest = false,
            .getHeadersResult = S_OK,
            .handsOutHeaders = true},
        RequestCase{.name = "GetHeadersFails",
            .hasArgs = true,
            .getRequestResult = S_OK,
            .handsOutRequest = true,
            .getHeadersResult = E_FAIL,
            .handsOutHeaders = false},
        RequestCase{.name = "GetHeadersYieldsNothing",
            .hasArgs = true,
            .getRequestResult = S_OK,
            .handsOutRequest = true,
            .getHeadersResult = S_OK,
            .handsOutHeaders = false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
