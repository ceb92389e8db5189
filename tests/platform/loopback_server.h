// A small HTTP server on 127.0.0.1 (ephemeral port) that records every raw request
// and answers each connection, on its own thread, with what the responder returns.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class LoopbackServer {
public:
    using Responder = std::function<std::string(const std::string& request)>;

    explicit LoopbackServer(Responder responder);
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    ~LoopbackServer();

    bool Listening() const noexcept { return m_listener != INVALID_SOCKET; }
    unsigned Port() const noexcept { return m_port; }
    std::vector<std::string> Requests() const;

private:
    void Accept();
    void Answer(SOCKET connection);

    Responder m_responder;
    SOCKET m_listener = INVALID_SOCKET;
    unsigned m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

// A complete response with Content-Length and Connection: close.
std::string HttpResponse(int status, std::string_view body, std::string_view extraHeaders = {});

// "/path?query" of a request line.
std::string RequestTarget(const std::string& request);

// The values of every header line with this name (compared case-insensitively).
std::vector<std::string> HeaderValues(const std::string& request, std::string_view name);

// A loopback port on which nothing listens (bound, then released).
unsigned UnusedLoopbackPort();
