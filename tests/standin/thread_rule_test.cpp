// The runtime's objects answer only the thread that made them: every method called
// from another thread is refused with RPC_E_WRONG_THREAD and changes nothing.
#include <wil/resource.h>
#include <wrl/event.h>

#include <functional>
#include <thread>

#include "loopback_http_server.h"
#include "standin_fixture.h"

using Microsoft::WRL::Callback;

namespace {

// The objects of one request, kept past its handler.
ComPtr<ICoreWebView2WebResourceRequestedEventArgs> g_args;

class ThreadRuleTest : public StandInTest {
protected:
    void TearDown() override
    {
        g_args.Reset();
        StandInTest::TearDown();
    }
};

HRESULT OnAnotherThread(const std::function<HRESULT()>& call)
{
    HRESULT hr = E_PENDING;
    std::thread([&] { hr = call(); }).join();
    return hr;
}

TEST_F(ThreadRuleTest, EveryMethodRefusesAnotherThread)
{
    LoopbackHttpServer server(std::string("Pasar"));
    ASSERT_TRUE(server.Listening());
    MapSiteTo(server.Port());
    const ComPtr<ICoreWebView2> view = CreateView();
    ASSERT_TRUE(view);
    const ComPtr<ICoreWebView2Environment> environment = g_log.environment;
    const ComPtr<ICoreWebView2Controller> controller = g_log.controller;
    const ComPtr<ICoreWebView2Settings2> settings = Settings2Of(view.Get());
    ASSERT_TRUE(settings);
    ASSERT_EQ(view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT), S_OK);
    EventRegistrationToken requestToken{};
    ASSERT_EQ(view->add_WebResourceRequested(Callback<ICoreWebView2WebResourceRequestedEventHandler>(
                                                 [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                                                     g_args = args;
                                                     return S_OK;
                                                 })
                                                 .Get(),
                  &requestToken),
        S_OK);
    ASSERT_EQ(view->Navigate(L"http://pasar.example/"), S_OK);
    ASSERT_TRUE(WaitForTitle(view.Get(), L"Pasar"));
    ASSERT_TRUE(g_args);
    ComPtr<ICoreWebView2WebResourceRequest> request;
    ASSERT_EQ(g_args->get_Request(&request), S_OK);
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    ASSERT_EQ(request->get_Headers(&headers), S_OK);
    BOOL present = FALSE;
    ASSERT_EQ(headers->Contains(L"User-Agent", &present), S_OK);
    ASSERT_TRUE(present);
    const std::wstring userAgent = SettingsUserAgent(view.Get());
    RECT bounds{};
    ASSERT_EQ(controller->get_Bounds(&bounds), S_OK);

    const auto titleHandler = MakeTitleRecorder();
    const auto requestHandler = MakeUserAgentRoute();
    const auto controllerHandler = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [](HRESULT, ICoreWebView2Controller*) { return S_OK; });
    struct Call {
        const char* name;
        std::function<HRESULT()> call;
    };
    wil::unique_cotaskmem_string text;
    BOOL flag = FALSE;
    RECT rect{};
    EventRegistrationToken token{};
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context{};
    const Call calls[] = {
        {"Environment::CreateCoreWebView2Controller",
            [&] { return environment->CreateCoreWebView2Controller(Parent(), controllerHandler.Get()); }},
        {"Controller::get_Bounds", [&] { return controller->get_Bounds(&rect); }},
        {"Controller::put_Bounds",
            [&] {
                return controller->put_Bounds(RECT{0, 0, 10, 10});
            }},
        {"Controller::get_CoreWebView2",
            [&] {
                ComPtr<ICoreWebView2> got;
                return controller->get_CoreWebView2(&got);
            }},
        {"Controller::Close", [&] { return controller->Close(); }},
        {"CoreWebView2::get_Settings",
            [&] {
                ComPtr<ICoreWebView2Settings> got;
                return view->get_Settings(&got);
            }},
        {"CoreWebView2::get_Source", [&] { return view->get_Source(text.put()); }},
        {"CoreWebView2::Navigate", [&] { return view->Navigate(L"http://pasar.example/other"); }},
        {"CoreWebView2::NavigateToString", [&] { return view->NavigateToString(L"<title>Other</title>"); }},
        {"CoreWebView2::add_DocumentTitleChanged",
            [&] { return view->add_DocumentTitleChanged(titleHandler.Get(), &token); }},
        {"CoreWebView2::remove_DocumentTitleChanged", [&] { return view->remove_DocumentTitleChanged(token); }},
        {"CoreWebView2::get_DocumentTitle", [&] { return view->get_DocumentTitle(text.put()); }},
        {"CoreWebView2::AddWebResourceRequestedFilter",
            [&] { return view->AddWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL); }},
        {"CoreWebView2::RemoveWebResourceRequestedFilter",
            [&] { return view->RemoveWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT); }},
        {"CoreWebView2::add_WebResourceRequested",
            [&] { return view->add_WebResourceRequested(requestHandler.Get(), &token); }},
        {"CoreWebView2::remove_WebResourceRequested", [&] { return view->remove_WebResourceRequested(requestToken); }},
        {"Settings::get_IsScriptEnabled", [&] { return settings->get_IsScriptEnabled(&flag); }},
        {"Settings::put_IsScriptEnabled", [&] { return settings->put_IsScriptEnabled(FALSE); }},
        {"Settings::get_UserAgent", [&] { return settings->get_UserAgent(text.put()); }},
        {"Settings::put_UserAgent", [&] { return settings->put_UserAgent(L"Lumora/Elsewhere"); }},
        {"EventArgs::get_Request",
            [&] {
                ComPtr<ICoreWebView2WebResourceRequest> got;
                return g_args->get_Request(&got);
            }},
        {"EventArgs::get_ResourceContext", [&] { return g_args->get_ResourceContext(&context); }},
        {"Request::get_Uri", [&] { return request->get_Uri(text.put()); }},
        {"Request::get_Method", [&] { return request->get_Method(text.put()); }},
        {"Request::get_Headers",
            [&] {
                ComPtr<ICoreWebView2HttpRequestHeaders> got;
                return request->get_Headers(&got);
            }},
        {"Headers::GetHeader", [&] { return headers->GetHeader(L"User-Agent", text.put()); }},
        {"Headers::Contains", [&] { return headers->Contains(L"User-Agent", &flag); }},
        {"Headers::SetHeader", [&] { return headers->SetHeader(L"X-Elsewhere", L"1"); }},
        {"Headers::RemoveHeader", [&] { return headers->RemoveHeader(L"User-Agent"); }},
    };
    for (const Call& call : calls) {
        EXPECT_EQ(OnAnotherThread(call.call), RPC_E_WRONG_THREAD) << call.name;
    }
    // IUnknown is free-threaded.
    EXPECT_EQ(OnAnotherThread([&] {
        ComPtr<ICoreWebView2Settings> base;
        return settings.As(&base);
    }),
        S_OK);

    // Nothing of those calls took effect.
    ASSERT_TRUE(DrainEvents(view.Get()));
    EXPECT_EQ(g_log.controllerCalls, 1);
    EXPECT_EQ(controller->get_Bounds(&rect), S_OK);
    EXPECT_EQ(rect.right, bounds.right);
    EXPECT_EQ(SettingsUserAgent(view.Get()), userAgent);
    EXPECT_EQ(settings->get_IsScriptEnabled(&flag), S_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(headers->Contains(L"User-Agent", &flag), S_OK);
    EXPECT_TRUE(flag);
    EXPECT_EQ(headers->Contains(L"X-Elsewhere", &flag), S_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(view->RemoveWebResourceRequestedFilter(L"*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT), S_OK);
    EXPECT_EQ(view->remove_WebResourceRequested(requestToken), S_OK);
}

} // namespace
