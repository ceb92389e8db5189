/*
 * Answers HTTP requests on a loopback port, with one thread that accepts and a further one for
 * each connection. The constructor binds, listens and starts the acceptor; Accept hands each
 * socket to Answer, which reads a request's head, records it, calls the responder, sends the
 * result and closes the connection. The responder runs on the connection threads, so several calls
 * may overlap and anything it shares needs its own lock. The destructor sets m_stopping and joins
 * all threads before the listener is closed.
 */
#include "loopback_http_server.h"

#include <ws2tcpip.h>

#include <algorithm>

namespace {

// Pairs WSACleanup with a WSAStartup that succeeded; m_started prevents a clean-up after a failed
// start, and without the deleted copying a copy would clean up a second time.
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
    // A local static is built on the first call, and only once even if several threads arrive
    // together.
    static const WinsockUser winsock;
}

// The zeroed address asks for port 0, which lets the system choose a free one; getsockname then
// reads the choice back. `port` is written only on success, so a caller's initial value survives a
// failure.
SOCKET BindLoopback(std::uint16_t& port)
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

// Folds only A to Z, whatever the locale: "Host" equals "HOST", while other bytes must match
// exactly. The sizes are compared first because std::equal reads as many characters from b as a
// has.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// HTTP's optional white space before a header's value: blanks and tabs.
std::string_view SkipLeadingSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    return text;
}

// The request line and the header lines up to the first empty line; a line without a
// colon is not a header.
ReceivedRequest ParseRequest(std::string text)
{
    ReceivedRequest request;
    std::string_view rest(text);
    const std::size_t firstEnd = rest.find("\r\n");
    request.requestLine = rest.substr(0, firstEnd);
    // Without any line break firstEnd is npos: the whole text became the request line above, and
    // nothing is left for headers.
    rest.remove_prefix(firstEnd == std::string_view::npos ? rest.size() : firstEnd + 2);
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        // An end of 0 is the empty line that closes the head. A last line without its line break
        // is incomplete and is dropped.
        if (end == std::string_view::npos || end == 0) {
            break;
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 2);
        // Splits at the first colon only, so "Host: a:80" gives the name "Host" and the value
        // "a:80".
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            request.headers.emplace_back(
                std::string(line.substr(0, colon)), std::string(SkipLeadingSpacesAndTabs(line.substr(colon + 1))));
        }
    }
    // Must stay last: rest and the lines cut from it are views into text, which the move may
    // invalidate.
    request.text = std::move(text);
    return request;
}

std::string PageTitled(std::string_view titleUtf8)
{
    // An icon of its own, so that a browser asks for no /favicon.ico at a time of its choosing.
    return "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><link rel=\"icon\" href=\"data:,\"><title>"
        + std::string(titleUtf8) + "</title></head><body><p>Loopback marketplace</p></body></html>\r\n";
}

} // namespace

// For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so the 6 characters from 4 on are
// returned: "/a?b=1". A line with fewer than two spaces gives an empty string.
std::string ReceivedRequest::Target() const
{
    const std::size_t start = requestLine.find(' ');
    const std::size_t end = requestLine.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    return requestLine.substr(start + 1, end - start - 1);
}

// Keeps the order of arrival and repeated headers; a name that did not come gives an empty vector.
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

// A failure to bind or listen is not thrown: the listener stays INVALID_SOCKET, no thread starts
// and Listening() returns false.
LoopbackHttpServer::LoopbackHttpServer(Responder responder) : m_responder(std::move(responder))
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
    // Started last, when the listener and the other members that the thread uses are ready.
    m_acceptor = std::thread([this] { Accept(); });
}

// The page is built once and held by the lambda itself, so it does not depend on the parameter's
// lifetime.
LoopbackHttpServer::LoopbackHttpServer(std::string titleUtf8)
    : LoopbackHttpServer([page = PageTitled(titleUtf8)](const ReceivedRequest&) { return HttpResponse(200, page); })
{
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_stopping = true;
    // The acceptor is joined first because it may still append to m_connections, which the loop
    // below walks without the lock. The connection threads use this object and must end before its
    // members go; one that waits for a silent client can take until its receive timeout.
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

std::vector<ReceivedRequest> LoopbackHttpServer::Requests() const
{
    // The copy is made under the lock, so the caller can walk it while further requests arrive.
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHttpServer::Accept()
{
    // Wakes up regularly so that the destructor's stop request is seen.
    while (!m_stopping) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(m_listener, &readable);
        // 0 seconds and 50'000 microseconds, so a stop request is seen after about 50 ms at most.
        // The set is filled anew in each round because select overwrites it.
        timeval wait{0, 50'000};
        if (select(0, &readable, nullptr, nullptr, &wait) <= 0) {
            continue;
        }
        const SOCKET connection = accept(m_listener, nullptr, nullptr);
        if (connection == INVALID_SOCKET) {
            continue;
        }
        const std::lock_guard lock(m_mutex);
        // Finished threads stay in the list until the destructor joins them; destroying a
        // std::thread that is still joinable would end the program.
        m_connections.emplace_back([this, connection] { Answer(connection); });
    }
}

void LoopbackHttpServer::Answer(SOCKET connection)
{
    // Winsock expects this option as a DWORD in milliseconds, so a silent client holds its thread
    // for 10 seconds per read.
    const DWORD timeoutMs = 10'000;
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs), sizeof timeoutMs);
    std::string text;
    char buffer[4096];
    // Stops at the empty line after the headers and does not wait for a body; body bytes that came
    // along stay in the text. The size is checked before each read, so the text can reach 65535 +
    // 4096 = 69631 bytes.
    while (text.find("\r\n\r\n") == std::string::npos && text.size() < 65536) {
        const int received = recv(connection, buffer, sizeof buffer, 0);
        // 0 means that the client closed its side, a negative result an error or the timeout.
        // Whatever came before that is still parsed and answered.
        if (received <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(received));
    }
    // The browser opens connections ahead of need and closes those it did not use:
    // one that sent nothing made no request.
    if (text.empty()) {
        closesocket(connection);
        return;
    }
    ReceivedRequest request = ParseRequest(std::move(text));
    {
        // Recorded before the answer goes out, so a client that has its response finds its request
        // in Requests(). The lock ends with this block, which lets a responder call Requests()
        // itself.
        const std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    const std::string response = m_responder(request);
    for (std::size_t sent = 0; sent < response.size();) {
        // send may take fewer bytes than offered, so the loop continues behind those already sent.
        const int result = send(connection, response.data() + sent, static_cast<int>(response.size() - sent), 0);
        if (result <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(result);
    }
    // Tells the client that no more data follows once the queued bytes are out.
    shutdown(connection, SD_SEND);
    closesocket(connection);
}

std::string HttpResponse(int status, std::string_view body, std::string_view extraHeaders)
{
    // The reason phrase is only " OK" below 400 and " Error" from there on: 302 gives "302 OK",
    // 404 gives "404 Error". Content-Length counts the bytes of the UTF-8 body, not its
    // characters.
    std::string response = "HTTP/1.1 " + std::to_string(status) + (status < 400 ? " OK" : " Error")
        + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
        + "\r\nConnection: close\r\n";
    // Each extra header must bring its own line break at the end, because the empty line that
    // closes the head follows directly.
    response += extraHeaders;
    response += "\r\n";
    response += body;
    return response;
}

// The socket is bound but never listens, and it is closed before the port is returned. The result
// is 0 when no port could be bound.
std::uint16_t UnusedLoopbackPort()
{
    std::uint16_t port = 0;
    const SOCKET s = BindLoopback(port);
    if (s != INVALID_SOCKET) {
        closesocket(s);
    }
    return port;
}
