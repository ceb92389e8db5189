#include "loopback_server.h"

#include <ws2tcpip.h>

#include <cctype>

namespace {

class WinsockUser {
public:
    WinsockUser() noexcept
    {
        WSADATA data{};
        m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    WinsockUser(const WinsockUser&) = delete;
    WinsockUser& operator=(const WinsockUser&) = delete;
    ~WinsockUser()
    {
        if (m_started) {
            WSACleanup();
        }
    }

private:
    bool m_started = false;
};

// Winsock stays started for the test program's lifetime.
void EnsureWinsock()
{
    static const WinsockUser winsock;
}

SOCKET BindLoopback(unsigned& port)
{
    EnsureWinsock();
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return s;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    port = ntohs(address.sin_port);
    return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

LoopbackServer::LoopbackServer(Responder responder) : m_responder(std::move(responder))
{
    m_listener = BindLoopback(m_port);
    if (m_listener == INVALID_SOCKET) {
        return;
    }
    if (listen(m_listener, SOMAXCONN) != 0) {
        closesocket(m_listener);
        m_listener = INVALID_SOCKET;
        return;
    }
    m_acceptor = std::thread([this] { Accept(); });
}

LoopbackServer::~LoopbackServer()
{
    m_stopping = true;
    if (m_acceptor.joinable()) {
        m_acceptor.join();
    }
    for (std::thread& connection : m_connections) {
        connection.join();
    }
    if (m_listener != INVALID_SOCKET) {
        closesocket(m_listener);
    }
}

std::vector<std::string> LoopbackServer::Requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackServer::Accept()
{
    while (!m_stopping) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_listener, &readable);
        timeval wait{0, 50000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        const SOCKET connection = accept(m_listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            continue;
        }
        const std::lock_guard lock(m_mutex);
        m_connections.emplace_back([this, connection] { Answer(connection); });
    }
}

void LoopbackServer::Answer(SOCKET connection)
{
    const DWORD timeoutMs = 5000;
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int received = recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0) {
            break;
        }
        request.append(buffer, static_cast<std::size_t>(received));
    }
    {
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    const std::string response = m_responder(request);
    for (std::size_t sent = 0; sent < response.size();) {
        const int result = send(connection, response.data() + sent, static_cast<int>(response.size() - sent), 0);
        if (result <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(result);
    }
    shutdown(connection, SD_SEND);
    closesocket(connection);
}

std::string HttpResponse(int status, std::string_view body, std::string_view extraHeaders)
{
    std::string response = "HTTP/1.1 " + std::to_string(status) + (status < 400 ? " OK" : " Error")
        + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n";
    response += extraHeaders;
    response += "\r\n";
    response += body;
    return response;
}

std::string RequestTarget(const std::string& request)
{
    const std::size_t start = request.find(' ');
    const std::size_t end = request.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    return request.substr(start + 1, end - start - 1);
}

std::vector<std::string> HeaderValues(const std::string& request, std::string_view name)
{
    std::vector<std::string> values;
    std::size_t line = request.find("\r\n");
    while (line != std::string::npos) {
        line += 2;
        const std::size_t end = request.find("\r\n", line);
        if (end == std::string::npos || end == line) {
            break;
        }
        const std::string_view text(request.data() + line, end - line);
        const std::size_t colon = text.find(':');
        if (colon != std::string_view::npos && EqualsIgnoringCase(text.substr(0, colon), name)) {
            std::string_view value = text.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            values.emplace_back(value);
        }
        line = end;
    }
    return values;
}

unsigned UnusedLoopbackPort()
{
    unsigned port = 0;
    const SOCKET s = BindLoopback(port);
    if (s != INVALID_SOCKET) {
        closesocket(s);
    }
    return port;
}
