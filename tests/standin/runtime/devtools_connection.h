// One DevTools protocol connection to the engine: a WebSocket over WinHTTP whose reader
// thread hands every message to the environment's thread, where commands' replies and
// the engine's events run. Start-up and shutdown may instead wait for a reply on the
// calling thread.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "journal.h"
#include "protocol_json.h"
#include "task_queue.h"

namespace webview_standin {

class DevToolsConnection : public std::enable_shared_from_this<DevToolsConnection> {
public:
    // The command's result, or null when it failed or the connection ended first.
    using Reply = std::function<void(const Json* result)>;
    // An event of the browser (empty session) or of a page's session.
    using EventSink = std::function<void(const std::string& sessionId, const std::string& method, const Json& params)>;

    // Connects to ws://127.0.0.1:port/path; messages go to the inbox's thread, and one
    // that cannot be read to the journal (when there is one). Null, with a Win32 error,
    // when the socket cannot be opened.
    static std::shared_ptr<DevToolsConnection> Open(unsigned port, const std::wstring& path,
        std::shared_ptr<TaskInbox> inbox, std::shared_ptr<Journal> journal, DWORD& error);

    struct Socket;
    DevToolsConnection(
        std::shared_ptr<Socket> socket, std::shared_ptr<TaskInbox> inbox, std::shared_ptr<Journal> journal) noexcept;
    DevToolsConnection(const DevToolsConnection&) = delete;
    DevToolsConnection& operator=(const DevToolsConnection&) = delete;
    ~DevToolsConnection();

    // From the environment's thread: the sink of the events and the commands whose
    // replies run there.
    void SetEventSink(EventSink sink) { m_events = std::move(sink); }
    // Runs on the environment's thread when the engine ends the connection (its browser
    // process ended, or it closed the socket), after every reply still to come has had
    // null; never after Close.
    void SetLostSink(std::function<void()> sink) { m_lost = std::move(sink); }
    void Send(std::string_view method, Json params, const std::string& sessionId = {}, Reply reply = {});

    // From any thread: waits for the reply; null on failure, timeout or a closed connection.
    std::optional<Json> SendAndWait(
        std::string_view method, Json params, const std::string& sessionId, DWORD timeoutMs);

    bool Connected() const noexcept;
    // Ends the connection; replies still to come are dropped. Waits up to the timeout
    // for the engine to answer the closing handshake; the reader, which owns the socket,
    // ends on its own after that.
    void Close(DWORD timeoutMs = kDefaultCloseTimeoutMs) noexcept;
    static constexpr DWORD kDefaultCloseTimeoutMs = 3000;

private:
    void StartReader();
    void Deliver(const Json& message);
    void Lost();
    // The command's id, negated when it could not be sent.
    long long Transmit(std::string_view method, Json params, const std::string& sessionId, bool wait);

    std::shared_ptr<Socket> m_socket;
    std::shared_ptr<TaskInbox> m_inbox;
    std::shared_ptr<Journal> m_journal;
    EventSink m_events;
    std::function<void()> m_lost;
    std::map<long long, Reply> m_replies; // only touched on the environment's thread
    bool m_closed = false;
};

} // namespace webview_standin
