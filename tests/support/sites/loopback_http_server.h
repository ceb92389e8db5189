// A small HTTP server on 127.0.0.1 (ephemeral port) that stands in for a site: it keeps
// every request it receives and answers each connection, on its own thread, with what
// the responder returns.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct ReceivedRequest {
    std::string text; // the bytes received, as they came
    std::string requestLine; // e.g. "GET / HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers; // in order, as received

    // "/path?query" of the request line.
    std::string Target() const;
    // Values of every header with this name (compared without regard to ASCII case).
    std::vector<std::string> HeaderValues(std::string_view name) const;
};

class LoopbackHttpServer {
public:
    using Responder = std::function<std::string(const ReceivedRequest& request)>;

    explicit LoopbackHttpServer(Responder responder);
    // Answers every request with one small page whose <title> is `titleUtf8`.
    explicit LoopbackHttpServer(std::string titleUtf8);
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    bool Listening() const noexcept { return m_listener != INVALID_SOCKET; }
    std::uint16_t Port() const noexcept { return m_port; }
    std::vector<ReceivedRequest> Requests() const;

private:
    void Accept();
    void Answer(SOCKET connection);

    Responder m_responder;
    SOCKET m_listener = INVALID_SOCKET;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};

// A complete response with Content-Length and Connection: close.
std::string HttpResponse(int status, std::string_view body, std::string_view extraHeaders = {});

// A loopback port on which nothing listens (bound, then released).
std::uint16_t UnusedLoopbackPort();
