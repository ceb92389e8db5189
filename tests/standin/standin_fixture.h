// The common ground of the stand-in's tests: a parent window, a message pump, a
// user-data folder (so a browser) of each test's own, the bring-up of environment,
// controller and view, and handlers that report to a log (a handler captures nothing,
// so it reports through a global).
#pragma once

#include <windows.h>

#include <WebView2.h>
#include <com_object.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using Microsoft::WRL::ComPtr;

struct HandlerCall {
    DWORD thread;
    bool insideDispatch; // invoked from a message dispatched by the pump
};

struct HandlerLog {
    int environmentCalls = 0;
    HRESULT environmentStatus = E_PENDING;
    ComPtr<ICoreWebView2Environment> environment;
    int controllerCalls = 0;
    HRESULT controllerStatus = E_PENDING;
    ComPtr<ICoreWebView2Controller> controller;
    std::vector<std::wstring> titles; // get_DocumentTitle at each DocumentTitleChanged
    std::vector<std::wstring> requestUris;
    std::vector<COREWEBVIEW2_WEB_RESOURCE_CONTEXT> requestContexts;
    std::vector<HandlerCall> calls;
};

extern HandlerLog g_log;

// The User-Agent that the header-route handler stamps on every request.
extern std::wstring g_routeUserAgent;

// Handlers that report to g_log.
ComPtr<ICoreWebView2DocumentTitleChangedEventHandler> MakeTitleRecorder();
// Removes any User-Agent and sets g_routeUserAgent, as the shell's fallback does.
ComPtr<ICoreWebView2WebResourceRequestedEventHandler> MakeUserAgentRoute();

// Dispatches messages until done() holds or the time is up; false on timeout. The
// bound is generous: on a loaded machine each test's browser starts and renders slowly.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 30000);
void PumpFor(DWORD milliseconds);

// A string property of the view, or "<none>" when the getter fails.
std::wstring ViewText(ICoreWebView2* view, HRESULT (STDMETHODCALLTYPE ICoreWebView2::*getter)(LPWSTR*));
inline std::wstring DocumentTitle(ICoreWebView2* view)
{
    return ViewText(view, &ICoreWebView2::get_DocumentTitle);
}
inline std::wstring DocumentSource(ICoreWebView2* view)
{
    return ViewText(view, &ICoreWebView2::get_Source);
}

// The view's settings through ICoreWebView2Settings2, null (with the failure
// reported) when the view gives none.
ComPtr<ICoreWebView2Settings2> Settings2Of(ICoreWebView2* view);
// put_UserAgent through the view's settings; the failure when there are none.
HRESULT PutUserAgent(ICoreWebView2* view, const wchar_t* userAgent);
// The user agent that the settings report.
std::wstring SettingsUserAgent(ICoreWebView2* view);

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The runtime reads its variables when an environment is created.
    static void SetVariable(const wchar_t* name, const std::wstring& value);

    HWND Parent() const noexcept { return m_parent; }
    // The test's own user-data folder (WEBVIEW2_USER_DATA_FOLDER).
    const std::wstring& UserDataFolder() const noexcept { return m_userDataFolder; }
    // A new folder's path under the temporary folder.
    std::wstring NewFolder(const wchar_t* purpose);
    // Sends the site's host to the loopback port, through the browser's own switches.
    static void MapSiteTo(unsigned port);

    // Points the runtime's journal at a new file, removed after the test; its path.
    std::wstring UseNewJournal();

    // As the loader calls the installed runtime; a user-data folder given or none.
    HRESULT RequestEnvironment(const wchar_t* userDataFolder = nullptr);
    HRESULT RequestController(ICoreWebView2Environment* environment);
    // Environment, controller sized to the parent's client area, view with the title
    // recorder; null, with the failure reported, when a step fails.
    ComPtr<ICoreWebView2> CreateView();

    // Loads the HTML and waits for its title change; false on timeout.
    bool LoadHtml(ICoreWebView2* view, const std::wstring& html);
    bool WaitForTitle(ICoreWebView2* view, const std::wstring& title, DWORD timeoutMs = 30000);
    // Loads a sentinel document and waits for its title: the runtime's work runs in
    // order, so every event queued before it has been delivered by then. The sentinel's
    // own records are taken out of the log again. False on timeout.
    bool DrainEvents(ICoreWebView2* view);

private:
    HWND m_parent = nullptr;
    bool m_comInitialized = false;
    std::vector<std::wstring> m_journalPaths;
    int m_folders = 0;
    std::wstring m_userDataFolder;
    std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> m_savedVariables;
};
