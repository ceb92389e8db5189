// A plain HTTP server on 127.0.0.1 that stands in for the marketplace site: it answers
// every request with one small page and keeps each request's raw header lines.
#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct ReceivedRequest {
    std::string requestLine;                                  // e.g. "GET / HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers; // in order, as received

    // Values of every header with this name (compared without regard to ASCII case).
    std::vector<std::string> HeaderValues(std::string_view name) const;
};

class LoopbackHttpServer {
public:
    // Serves a page whose <title> is `titleUtf8`, on an ephemeral port.
    explicit LoopbackHttpServer(std::string titleUtf8);
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    bool Listening() const { return m_port != 0; }
    std::uint16_t Port() const { return m_port; }
    std::vector<ReceivedRequest> Requests() const;
    void ClearRequests();

private:
    void Serve();
    void Answer(SOCKET connection);

    std::string m_page;
    bool m_winsockStarted = false;
    SOCKET m_listener = INVALID_SOCKET;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<ReceivedRequest> m_requests;
    std::thread m_thread;
};
