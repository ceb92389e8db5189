#include "loopback_http_server.h"

#include <ws2tcpip.h>

#include <algorithm>

namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

ReceivedRequest ParseRequestHead(std::string_view head)
{
    ReceivedRequest request;
    bool first = true;
    while (!head.empty()) {
        const size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 2);
        if (first) {
            request.requestLine = line;
            first = false;
            continue;
        }
        if (line.empty()) {
            break;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            request.headers.emplace_back(std::string(line), std::string());
        } else {
            request.headers.emplace_back(std::string(line.substr(0, colon)),
                                         std::string(TrimBlanks(line.substr(colon + 1))));
        }
    }
    return request;
}

} // namespace

std::vector<std::string> ReceivedRequest::HeaderValues(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto& [headerName, value] : headers) {
        if (EqualsIgnoringAsciiCase(headerName, name)) {
            values.push_back(value);
        }
    }
    return values;
}

LoopbackHttpServer::LoopbackHttpServer(std::string titleUtf8)
    : m_page("<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>" + std::move(titleUtf8) +
             "</title></head><body><p>Loopback marketplace</p></body></html>\r\n")
{
    WSADATA data{};
    m_winsockStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!m_winsockStarted) {
        return;
    }
    m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_listener == INVALID_SOCKET) {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, SOMAXCONN) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_listener != INVALID_SOCKET) {
        closesocket(m_listener);
    }
    if (m_winsockStarted) {
        WSACleanup();
    }
}

std::vector<ReceivedRequest> LoopbackHttpServer::Requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::ClearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

void LoopbackHttpServer::Serve()
{
    // Wakes up regularly so that the destructor's stop request is seen.
    while (!m_stop) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_listener, &readable);
        timeval wait{0, 50'000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        const SOCKET connection = accept(m_listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            continue;
        }
        Answer(connection);
        closesocket(connection);
    }
}

void LoopbackHttpServer::Answer(SOCKET connection)
{
    const DWORD timeoutMs = 10'000;
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        const int received = recv(connection, buffer, sizeof buffer, 0);
        if (received <= 0) {
            return;
        }
        head.append(buffer, static_cast<size_t>(received));
    }
    ReceivedRequest request = ParseRequestHead(head);
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(request));
    }
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(m_page.size()) + "\r\nConnection: close\r\n\r\n" + m_page;
    size_t sent = 0;
    while (sent < response.size()) {
        const int count = send(connection, response.data() + sent, static_cast<int>(response.size() - sent), 0);
        if (count <= 0) {
            return;
        }
        sent += static_cast<size_t>(count);
    }
    shutdown(connection, SD_SEND);
}
