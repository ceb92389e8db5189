#include "standin_fixture.h"

#include <wil/resource.h>
#include <wrl/event.h>

#include "entry.h"
#include "standin_runtime.h"
#include "text/win32_strings.h"

using Microsoft::WRL::Callback;

HandlerLog g_log;
std::wstring g_routeUserAgent;

namespace {

constexpr wchar_t kParentClass[] = L"LumoraStandInTestParent";
constexpr const wchar_t* kVariables[] = {L"WEBVIEW_STANDIN_FAULTS", L"WEBVIEW_STANDIN_JOURNAL",
    L"WEBVIEW_STANDIN_CONTROLLER_DELAY_MS", L"WEBVIEW2_USER_DATA_FOLDER", L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"};

int g_dispatchDepth = 0;

void NoteCall()
{
    g_log.calls.push_back(HandlerCall{GetCurrentThreadId(), g_dispatchDepth > 0});
}

} // namespace

ComPtr<ICoreWebView2DocumentTitleChangedEventHandler> MakeTitleRecorder()
{
    return Callback<ICoreWebView2DocumentTitleChangedEventHandler>([](ICoreWebView2* sender, IUnknown*) -> HRESULT {
        NoteCall();
        g_log.titles.push_back(DocumentTitle(sender));
        return S_OK;
    });
}

ComPtr<ICoreWebView2WebResourceRequestedEventHandler> MakeUserAgentRoute()
{
    return Callback<ICoreWebView2WebResourceRequestedEventHandler>(
        [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            NoteCall();
            ComPtr<ICoreWebView2WebResourceRequest> request;
            ComPtr<ICoreWebView2HttpRequestHeaders> headers;
            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
            wil::unique_cotaskmem_string uri;
            if (FAILED(args->get_ResourceContext(&context)) || FAILED(args->get_Request(&request))
                || FAILED(request->get_Uri(uri.put())) || FAILED(request->get_Headers(&headers))) {
                return S_OK;
            }
            g_log.requestUris.emplace_back(uri.get());
            g_log.requestContexts.push_back(context);
            headers->RemoveHeader(L"User-Agent");
            headers->SetHeader(L"User-Agent", g_routeUserAgent.c_str());
            return S_OK;
        });
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        MSG message{};
        bool dispatched = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ++g_dispatchDepth;
            TranslateMessage(&message);
            DispatchMessageW(&message);
            --g_dispatchDepth;
            dispatched = true;
            if (done()) {
                return true;
            }
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        if (!dispatched) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    return true;
}

void PumpFor(DWORD milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

std::wstring ViewText(ICoreWebView2* view, HRESULT (STDMETHODCALLTYPE ICoreWebView2::*getter)(LPWSTR*))
{
    wil::unique_cotaskmem_string text;
    if (FAILED((view->*getter)(text.put())) || !text) {
        return L"<none>";
    }
    return text.get();
}

ComPtr<ICoreWebView2Settings2> Settings2Of(ICoreWebView2* view)
{
    ComPtr<ICoreWebView2Settings> settings;
    ComPtr<ICoreWebView2Settings2> settings2;
    if (FAILED(view->get_Settings(&settings)) || !settings || FAILED(settings.As(&settings2))) {
        ADD_FAILURE() << "no ICoreWebView2Settings2";
    }
    return settings2;
}

HRESULT PutUserAgent(ICoreWebView2* view, const wchar_t* userAgent)
{
    const ComPtr<ICoreWebView2Settings2> settings = Settings2Of(view);
    return settings ? settings->put_UserAgent(userAgent) : E_NOINTERFACE;
}

std::wstring SettingsUserAgent(ICoreWebView2* view)
{
    const ComPtr<ICoreWebView2Settings2> settings = Settings2Of(view);
    wil::unique_cotaskmem_string userAgent;
    if (!settings || FAILED(settings->get_UserAgent(userAgent.put())) || !userAgent) {
        return L"<none>";
    }
    return userAgent.get();
}

void StandInTest::SetUp()
{
    if (const std::string reason = WhyTheStandinHasNoBrowser(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    // The runtime works only on a single-threaded apartment, as the shell's thread is.
    m_comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    ASSERT_TRUE(m_comInitialized);
    for (const wchar_t* name : kVariables) {
        m_savedVariables.emplace_back(name, EnvironmentVariable(name));
        SetEnvironmentVariableW(name, nullptr);
    }
    g_log = HandlerLog{};
    g_routeUserAgent = L"LumoraRoute/1.0 (header route)";
    // A browser of the test's own: tests in parallel processes never share one.
    m_userDataFolder = NewFolder(L"profile");
    SetVariable(L"WEBVIEW2_USER_DATA_FOLDER", m_userDataFolder);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kParentClass;
    RegisterClassExW(&windowClass);
    // Hidden: under Wine without a window manager, taking down a shown window waits
    // two seconds for the X server.
    m_parent = CreateWindowExW(0, kParentClass, L"Stand-in host", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(m_parent, nullptr) << "creating a window needs a display (DISPLAY under Wine)";
}

void StandInTest::TearDown()
{
    // Releasing the last references closes the browsers.
    g_log = HandlerLog{};
    if (m_parent != nullptr) {
        DestroyWindow(m_parent);
    }
    for (const auto& [name, value] : m_savedVariables) {
        SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    for (const std::wstring& path : m_journalPaths) {
        DeleteFileW(path.c_str());
    }
    if (m_comInitialized) {
        CoUninitialize();
    }
}

// Under the temporary folder, which goes with the test run's prefix: a browser's
// profile holds Unix links that a recursive delete through Wine would follow.
std::wstring StandInTest::NewFolder(const wchar_t* purpose)
{
    wchar_t directory[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, directory);
    std::wstring path = std::wstring(directory) + L"lumora-standin-" + purpose + L"-"
        + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(m_folders) + L"-"
        + std::to_wstring(GetTickCount64());
    ++m_folders;
    return path;
}

void StandInTest::MapSiteTo(unsigned port)
{
    SetVariable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
        L"--host-resolver-rules=\"MAP pasar.example 127.0.0.1:" + std::to_wstring(port) + L"\"");
}

std::wstring StandInTest::UseNewJournal()
{
    wchar_t directory[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, directory);
    std::wstring path = std::wstring(directory) + L"lumora-standin-journal-" + std::to_wstring(GetCurrentProcessId())
        + L"-" + std::to_wstring(m_journalPaths.size()) + L"-" + std::to_wstring(GetTickCount64()) + L".jsonl";
    DeleteFileW(path.c_str());
    SetVariable(L"WEBVIEW_STANDIN_JOURNAL", path);
    m_journalPaths.push_back(path);
    return path;
}

void StandInTest::SetVariable(const wchar_t* name, const std::wstring& value)
{
    SetEnvironmentVariableW(name, value.c_str());
}

HRESULT StandInTest::RequestEnvironment(const wchar_t* userDataFolder)
{
    const auto handler = Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [](HRESULT errorCode, ICoreWebView2Environment* environment) -> HRESULT {
            NoteCall();
            ++g_log.environmentCalls;
            g_log.environmentStatus = errorCode;
            g_log.environment = environment;
            return S_OK;
        });
    // As the loader calls it for the installed runtime.
    return CreateWebViewEnvironmentWithOptionsInternal(true, 0, userDataFolder, nullptr, handler.Get());
}

HRESULT StandInTest::RequestController(ICoreWebView2Environment* environment)
{
    const auto handler = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [](HRESULT errorCode, ICoreWebView2Controller* controller) -> HRESULT {
            NoteCall();
            ++g_log.controllerCalls;
            g_log.controllerStatus = errorCode;
            g_log.controller = controller;
            return S_OK;
        });
    return environment->CreateCoreWebView2Controller(m_parent, handler.Get());
}

ComPtr<ICoreWebView2> StandInTest::CreateView()
{
    ComPtr<ICoreWebView2> view;
    EXPECT_EQ(RequestEnvironment(), S_OK);
    if (!PumpUntil([] { return g_log.environmentCalls > 0; }) || !g_log.environment) {
        ADD_FAILURE() << "no environment";
        return view;
    }
    EXPECT_EQ(RequestController(g_log.environment.Get()), S_OK);
    if (!PumpUntil([] { return g_log.controllerCalls > 0; }) || !g_log.controller) {
        ADD_FAILURE() << "no controller";
        return view;
    }
    RECT client{};
    GetClientRect(m_parent, &client);
    EXPECT_EQ(g_log.controller->put_Bounds(client), S_OK);
    EXPECT_EQ(g_log.controller->get_CoreWebView2(&view), S_OK);
    if (!view) {
        ADD_FAILURE() << "no view";
        return view;
    }
    EventRegistrationToken token{};
    EXPECT_EQ(view->add_DocumentTitleChanged(MakeTitleRecorder().Get(), &token), S_OK);
    return view;
}

bool StandInTest::LoadHtml(ICoreWebView2* view, const std::wstring& html)
{
    const std::size_t before = g_log.titles.size();
    return SUCCEEDED(view->NavigateToString(html.c_str()))
        && PumpUntil([before] { return g_log.titles.size() > before; });
}

bool StandInTest::DrainEvents(ICoreWebView2* view)
{
    static int serial = 0;
    const std::wstring sentinel = L"sentinel " + std::to_wstring(++serial);
    if (FAILED(view->NavigateToString((L"<title>" + sentinel + L"</title>").c_str()))
        || !PumpUntil([&] { return !g_log.titles.empty() && g_log.titles.back() == sentinel; })) {
        return false;
    }
    // Every recorder ran in the same dispatch, one after the other.
    const std::size_t recorded = std::erase(g_log.titles, sentinel);
    g_log.calls.resize(g_log.calls.size() - recorded);
    return true;
}

bool StandInTest::WaitForTitle(ICoreWebView2* view, const std::wstring& title, DWORD timeoutMs)
{
    return PumpUntil([&] { return DocumentTitle(view) == title; }, timeoutMs);
}
