// The engine of one environment: a headless Chromium on the environment's user-data
// folder, started for it or joined when one already runs there (one browser per
// folder, as the runtime shares its browser process), and the DevTools connection to
// it. Pages are targets of their own, each with a flattened session; their events go
// to the page that listens on the session, on the environment's thread, and so does the
// end of the browser.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include <wil/resource.h>

#include "devtools_connection.h"
#include "journal.h"
#include "runtime_config.h"
#include "task_queue.h"

namespace webview_standin {

class PageListener {
public:
    virtual void OnPageEvent(const std::string& method, const Json& params) = 0;
    // The browser process has ended (or its DevTools connection has closed).
    virtual void OnBrowserExited() = 0;

protected:
    ~PageListener() = default;
};

struct PageTarget {
    std::string targetId;
    std::string sessionId;
};

class Browser {
public:
    // Joins or starts the browser on the folder and opens a page for the first
    // controller. Blocks for the engine's start-up: for a worker thread.
    static HRESULT Open(const RuntimeConfig& config, const std::wstring& userDataFolder,
        std::shared_ptr<TaskInbox> inbox, std::shared_ptr<Journal> journal, std::unique_ptr<Browser>& browser);

    Browser(std::shared_ptr<DevToolsConnection> connection, std::wstring userDataFolder, wil::unique_hfile user,
        wil::unique_hfile hold) noexcept;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    // Closes the pages it opened, then the browser when no other user of the folder is
    // left, so that no engine outlives its last user. Waits for the engine's answers a
    // bounded while only: the shell lets go at exit, and an engine that does not answer
    // must not hold the exit up.
    ~Browser();

    DevToolsConnection& DevTools() const noexcept { return *m_connection; }
    // Whether the browser process has ended, or its DevTools connection has closed:
    // then every page of it has gone, and nothing more can be asked of it.
    bool Exited() const noexcept { return m_exited; }
    const std::wstring& DefaultUserAgent() const noexcept { return m_defaultUserAgent; }

    // From the environment's thread: a page of its own (the one opened with the browser
    // first), handed to the reply; null when the engine gives none.
    void OpenPage(std::function<void(const PageTarget* page)> opened);
    void ClosePage(const PageTarget& page);
    void Listen(const std::string& sessionId, PageListener* listener);
    void StopListening(const std::string& sessionId);

private:
    // Sends one step of opening a page and hands its result to the reply, at once or later.
    using Command = std::function<void(std::string_view method, Json params, DevToolsConnection::Reply reply)>;
    // The one sequence of opening a page: a target, then a flattened session on it (the
    // target closed again when none comes); nothing when a step fails.
    static void OpenPageSteps(const Command& command, std::function<void(std::optional<PageTarget>)> opened);
    static std::optional<PageTarget> OpenPageAndWait(DevToolsConnection& connection);
    void OnEvent(const std::string& sessionId, const std::string& method, const Json& params);
    void OnConnectionLost();

    std::shared_ptr<DevToolsConnection> m_connection;
    std::wstring m_userDataFolder;
    wil::unique_hfile m_user; // this environment's mark among the folder's users
    wil::unique_hfile m_hold; // and its hold on the engine, for any end of its process (HoldEngine)
    std::wstring m_defaultUserAgent;
    std::optional<PageTarget> m_spare;
    std::map<std::string, std::string> m_pages; // session -> target, of the pages still open
    std::map<std::string, PageListener*> m_listeners;
    bool m_exited = false;
};

} // namespace webview_standin
