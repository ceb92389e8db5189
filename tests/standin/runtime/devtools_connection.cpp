#include "devtools_connection.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "winhttp_handle.h"

namespace webview_standin {

struct DevToolsConnection::Socket {
    unique_winhttp_hinternet session;
    unique_winhttp_hinternet connection;
    unique_winhttp_hinternet webSocket;
    std::mutex sendMutex;
    std::atomic<long long> lastId{0};
    std::atomic<bool> open{true};

    // Replies that a thread waits for, taken by the reader instead of being posted.
    std::mutex waitMutex;
    std::condition_variable waitChanged;
    std::map<long long, std::optional<Json>> waiting; // a value once the reply is in
    std::map<long long, bool> answered;

    wil::unique_handle readerEnded{CreateEventW(nullptr, TRUE, FALSE, nullptr)};

    void MarkClosed()
    {
        open = false;
        const std::lock_guard lock(waitMutex);
        waitChanged.notify_all();
    }
};

namespace {

constexpr DWORD kReceiveChunk = 64 * 1024;
// How much of a message that cannot be read the journal keeps.
constexpr std::size_t kUnreadableStart = 200;

// The message's result, or null for an error reply.
const Json* ResultOf(const Json& message)
{
    const auto result = message.find("result");
    return message.contains("error") || result == message.end() ? nullptr : &*result;
}

} // namespace

std::shared_ptr<DevToolsConnection> DevToolsConnection::Open(unsigned port, const std::wstring& path,
    std::shared_ptr<TaskInbox> inbox, std::shared_ptr<Journal> journal, DWORD& error)
{
    auto socket = std::make_shared<Socket>();
    const auto fail = [&error]() -> std::shared_ptr<DevToolsConnection> {
        error = GetLastError() != 0 ? GetLastError() : ERROR_CONNECTION_REFUSED;
        return nullptr;
    };
    socket->session.reset(
        WinHttpOpen(L"LumoraStandIn", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!socket->session || !socket->readerEnded) {
        return fail();
    }
    // The engine may stay silent for long: a receive waits as long as it takes.
    WinHttpSetTimeouts(socket->session.get(), 0, 5000, 5000, 0);
    socket->connection.reset(WinHttpConnect(socket->session.get(), L"127.0.0.1", static_cast<INTERNET_PORT>(port), 0));
    if (!socket->connection) {
        return fail();
    }
    unique_winhttp_hinternet request(
        WinHttpOpenRequest(socket->connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER, nullptr, 0));
    if (!request || !WinHttpSetOption(request.get(), WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0)
        || !WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0)
        || !WinHttpReceiveResponse(request.get(), nullptr)) {
        return fail();
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
            WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)
        || status != 101) {
        SetLastError(ERROR_CONNECTION_REFUSED);
        return fail();
    }
    socket->webSocket.reset(WinHttpWebSocketCompleteUpgrade(request.get(), 0));
    if (!socket->webSocket) {
        return fail();
    }
    auto connection = std::make_shared<DevToolsConnection>(std::move(socket), std::move(inbox), std::move(journal));
    connection->StartReader();
    return connection;
}

DevToolsConnection::DevToolsConnection(
    std::shared_ptr<Socket> socket, std::shared_ptr<TaskInbox> inbox, std::shared_ptr<Journal> journal) noexcept
    : m_socket(std::move(socket)), m_inbox(std::move(inbox)), m_journal(std::move(journal))
{
}

DevToolsConnection::~DevToolsConnection()
{
    Close();
}

void DevToolsConnection::StartReader()
{
    // The reader owns the socket with the connection, and reaches the connection only
    // through the environment's thread, so a connection released meanwhile drops messages.
    std::thread([socket = m_socket, inbox = m_inbox, journal = m_journal, weak = weak_from_this()] {
        std::string message;
        std::string chunk(kReceiveChunk, '\0');
        while (socket->open) {
            DWORD received = 0;
            WINHTTP_WEB_SOCKET_BUFFER_TYPE type{};
            const DWORD error
                = WinHttpWebSocketReceive(socket->webSocket.get(), chunk.data(), kReceiveChunk, &received, &type);
            if (error == ERROR_WINHTTP_TIMEOUT) {
                continue;
            }
            if (error != NO_ERROR || type == WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE) {
                break;
            }
            message.append(chunk.data(), received);
            if (type != WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE
                && type != WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE) {
                continue;
            }
            std::optional<Json> read = ParseProtocolJson(message);
            if (!read || !read->is_object()) {
                if (journal) {
                    journal->Write(JournalLine("devtools.unreadable")
                                       .Integer("bytes", static_cast<long long>(message.size()))
                                       .String("start", WideFromProtocolText(message.substr(0, kUnreadableStart))));
                }
                message.clear();
                continue;
            }
            message.clear();
            Json parsed = std::move(*read);
            if (const auto id = parsed.find("id"); id != parsed.end() && id->is_number_integer()) {
                const std::lock_guard lock(socket->waitMutex);
                if (const auto waiter = socket->waiting.find(id->get<long long>()); waiter != socket->waiting.end()) {
                    if (const Json* result = ResultOf(parsed)) {
                        waiter->second = *result;
                    }
                    socket->answered[waiter->first] = true;
                    socket->waitChanged.notify_all();
                    continue;
                }
            }
            inbox->Post([weak, parsed = std::move(parsed)] {
                if (const std::shared_ptr<DevToolsConnection> self = weak.lock()) {
                    self->Deliver(parsed);
                }
            });
        }
        socket->MarkClosed();
        SetEvent(socket->readerEnded.get());
        // Behind every message read before the end, so those come first.
        inbox->Post([weak] {
            if (const std::shared_ptr<DevToolsConnection> self = weak.lock()) {
                self->Lost();
            }
        });
    }).detach();
}

long long DevToolsConnection::Transmit(std::string_view method, Json params, const std::string& sessionId, bool wait)
{
    const std::lock_guard lock(m_socket->sendMutex);
    const long long id = ++m_socket->lastId;
    if (wait) {
        // Registered before sending, so that no reply can slip past the waiter.
        const std::lock_guard waitLock(m_socket->waitMutex);
        m_socket->waiting.emplace(id, std::nullopt);
    }
    Json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!sessionId.empty()) {
        message["sessionId"] = sessionId;
    }
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    const bool sent = m_socket->open
        && WinHttpWebSocketSend(m_socket->webSocket.get(), WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE, text.data(),
               static_cast<DWORD>(text.size()))
            == NO_ERROR;
    return sent ? id : -id;
}

void DevToolsConnection::Send(std::string_view method, Json params, const std::string& sessionId, Reply reply)
{
    const long long id = Transmit(method, std::move(params), sessionId, false);
    if (!reply) {
        return;
    }
    if (id < 0) {
        // Still later, from the loop, as a reply would come.
        m_inbox->Post([weak = weak_from_this(), reply = std::move(reply)]() mutable {
            if (weak.lock()) {
                reply(nullptr);
            }
        });
        return;
    }
    m_replies.emplace(id, std::move(reply));
}

std::optional<Json> DevToolsConnection::SendAndWait(
    std::string_view method, Json params, const std::string& sessionId, DWORD timeoutMs)
{
    const long long sent = Transmit(method, std::move(params), sessionId, true);
    const long long id = sent < 0 ? -sent : sent;
    std::unique_lock lock(m_socket->waitMutex);
    if (sent > 0) {
        m_socket->waitChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
            [&] { return m_socket->answered.contains(id) || !m_socket->open; });
    }
    std::optional<Json> result = std::move(m_socket->waiting[id]);
    m_socket->waiting.erase(id);
    m_socket->answered.erase(id);
    return result;
}

bool DevToolsConnection::Connected() const noexcept
{
    return m_socket->open;
}

void DevToolsConnection::Close(DWORD timeoutMs) noexcept
{
    m_replies.clear();
    if (std::exchange(m_closed, true) || WaitForSingleObject(m_socket->readerEnded.get(), 0) == WAIT_OBJECT_0) {
        return;
    }
    {
        const std::lock_guard lock(m_socket->sendMutex);
        WinHttpWebSocketShutdown(m_socket->webSocket.get(), WINHTTP_WEB_SOCKET_SUCCESS_CLOSE_STATUS, nullptr, 0);
    }
    // The engine answers the closing handshake, which ends the reader's receive.
    WaitForSingleObject(m_socket->readerEnded.get(), timeoutMs);
    m_socket->MarkClosed();
}

void DevToolsConnection::Lost()
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    for (auto& [id, reply] : std::exchange(m_replies, {})) {
        reply(nullptr);
    }
    if (m_lost) {
        m_lost();
    }
}

void DevToolsConnection::Deliver(const Json& message)
{
    if (const auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        const auto found = m_replies.find(id->get<long long>());
        if (found == m_replies.end()) {
            return;
        }
        const Reply reply = std::move(found->second);
        m_replies.erase(found);
        reply(ResultOf(message));
        return;
    }
    const auto method = message.find("method");
    if (!m_events || method == message.end() || !method->is_string()) {
        return;
    }
    static const Json kNoParams = Json::object();
    const auto params = message.find("params");
    const auto session = message.find("sessionId");
    m_events(session != message.end() && session->is_string() ? session->get<std::string>() : std::string(),
        method->get<std::string>(), params != message.end() ? *params : kNoParams);
}

} // namespace webview_standin
