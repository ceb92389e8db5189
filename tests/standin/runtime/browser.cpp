#include "browser.h"

#include <utility>

#include "engine_process.h"

namespace webview_standin {

namespace {

constexpr DWORD kStartTimeoutMs = 30000;
constexpr DWORD kCommandTimeoutMs = 10000;
// How long closing waits for the engine's answers, all of them together.
constexpr ULONGLONG kCloseBudgetMs = 400;

} // namespace

HRESULT Browser::Open(const RuntimeConfig& config, const std::wstring& userDataFolder, std::shared_ptr<TaskInbox> inbox,
    std::shared_ptr<Journal> journal, std::unique_ptr<Browser>& browser)
{
    // A start may find the folder held by a browser that is closing, and end at once:
    // then, after a while without a port, the browser is started again.
    constexpr int kMaxStarts = 3;
    constexpr ULONGLONG kRestartAfterMs = 8000;
    const ULONGLONG deadline = GetTickCount64() + kStartTimeoutMs;
    int starts = 0;
    ULONGLONG nextStart = 0;
    // Marked before joining: a user that leaves meanwhile leaves the browser running.
    wil::unique_hfile user = MarkUser(userDataFolder);
    while (GetTickCount64() < deadline) {
        if (const std::optional<ActivePort> active = ReadActivePort(userDataFolder)) {
            DWORD connectError = 0;
            if (auto connection = DevToolsConnection::Open(active->port, active->path, inbox, journal, connectError)) {
                const std::optional<Json> version
                    = connection->SendAndWait("Browser.getVersion", Json::object(), {}, kCommandTimeoutMs);
                // A browser that is closing answers nothing more: start again.
                std::optional<PageTarget> page;
                if (version && version->contains("userAgent")) {
                    page = OpenPageAndWait(*connection);
                }
                if (page) {
                    browser = std::make_unique<Browser>(std::move(connection), userDataFolder, std::move(user));
                    browser->m_defaultUserAgent = ProtocolText(*version, "userAgent");
                    browser->m_spare = std::move(page);
                    return S_OK;
                }
            }
        }
        if (GetTickCount64() >= nextStart && starts < kMaxStarts) {
            DWORD error = 0;
            if (!StartBrowserProcess(config, userDataFolder, error)) {
                return HRESULT_FROM_WIN32(error);
            }
            ++starts;
            nextStart = GetTickCount64() + kRestartAfterMs;
        }
        Sleep(50);
    }
    return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

Browser::Browser(
    std::shared_ptr<DevToolsConnection> connection, std::wstring userDataFolder, wil::unique_hfile user) noexcept
    : m_connection(std::move(connection)), m_userDataFolder(std::move(userDataFolder)), m_user(std::move(user))
{
}

Browser::~Browser()
{
    const ULONGLONG deadline = GetTickCount64() + kCloseBudgetMs;
    const auto left = [deadline] {
        const ULONGLONG now = GetTickCount64();
        return static_cast<DWORD>(now < deadline ? deadline - now : 0);
    };
    if (m_spare) {
        m_pages.emplace(m_spare->sessionId, m_spare->targetId);
    }
    for (const auto& [session, target] : m_pages) {
        m_connection->SendAndWait("Target.closeTarget", Json{{"targetId", target}}, {}, left());
    }
    // Every user lets go of its mark first and then looks for others, so the last of
    // users leaving together sees none.
    m_user.reset();
    if (!OthersUse(m_userDataFolder)) {
        m_connection->SendAndWait("Browser.close", Json::object(), {}, left());
    }
    m_connection->Close(left());
}

void Browser::OpenPageSteps(const Command& command, std::function<void(std::optional<PageTarget>)> opened)
{
    // A window of its own, in the background: the page is shown whatever the other pages
    // do, and has the engine's focus only once its view gives it (focus emulation).
    command("Target.createTarget", Json{{"url", "about:blank"}, {"newWindow", true}, {"background", true}},
        [command, opened = std::move(opened)](const Json* created) mutable {
            if (created == nullptr || !created->contains("targetId") || !(*created)["targetId"].is_string()) {
                opened(std::nullopt);
                return;
            }
            std::string targetId = (*created)["targetId"].get<std::string>();
            command("Target.attachToTarget", Json{{"targetId", targetId}, {"flatten", true}},
                [command, targetId, opened = std::move(opened)](const Json* attached) mutable {
                    if (attached == nullptr || !attached->contains("sessionId")
                        || !(*attached)["sessionId"].is_string()) {
                        command("Target.closeTarget", Json{{"targetId", targetId}}, {});
                        opened(std::nullopt);
                        return;
                    }
                    opened(PageTarget{std::move(targetId), (*attached)["sessionId"].get<std::string>()});
                });
        });
}

std::optional<PageTarget> Browser::OpenPageAndWait(DevToolsConnection& connection)
{
    std::optional<PageTarget> page;
    OpenPageSteps(
        [&connection](std::string_view method, Json params, const DevToolsConnection::Reply& reply) {
            const std::optional<Json> result = connection.SendAndWait(method, std::move(params), {}, kCommandTimeoutMs);
            if (reply) {
                reply(result ? &*result : nullptr);
            }
        },
        [&page](std::optional<PageTarget> opened) { page = std::move(opened); });
    return page;
}

void Browser::OpenPage(std::function<void(const PageTarget* page)> opened)
{
    m_connection->SetEventSink([this](const std::string& sessionId, const std::string& method, const Json& params) {
        OnEvent(sessionId, method, params);
    });
    if (m_spare) {
        const PageTarget page = std::move(*m_spare);
        m_spare.reset();
        m_pages.emplace(page.sessionId, page.targetId);
        opened(&page);
        return;
    }
    OpenPageSteps(
        // The connection holds the replies, and the steps with them: no reference of its own.
        [connection = m_connection.get()](std::string_view method, Json params, DevToolsConnection::Reply reply) {
            connection->Send(method, std::move(params), {}, std::move(reply));
        },
        [this, opened = std::move(opened)](std::optional<PageTarget> page) {
            if (page) {
                m_pages.emplace(page->sessionId, page->targetId);
            }
            opened(page ? &*page : nullptr);
        });
}

void Browser::ClosePage(const PageTarget& page)
{
    m_listeners.erase(page.sessionId);
    // The erase count makes a second call for the same page send nothing.
    if (m_pages.erase(page.sessionId) != 0) {
        m_connection->Send("Target.closeTarget", Json{{"targetId", page.targetId}});
    }
}

void Browser::Listen(const std::string& sessionId, PageListener* listener)
{
    // Replaces an earlier listener of the session. The pointer is not owned: the listener must be
    // removed before it is destroyed.
    m_listeners[sessionId] = listener;
}

void Browser::StopListening(const std::string& sessionId)
{
    m_listeners.erase(sessionId);
}

void Browser::OnEvent(const std::string& sessionId, const std::string& method, const Json& params)
{
    if (const auto found = m_listeners.find(sessionId); found != m_listeners.end()) {
        // The iterator is not used after this call, so a listener may remove itself while handling
        // the event. Events of sessions without a listener are dropped.
        found->second->OnPageEvent(method, params);
    }
}

} // namespace webview_standin
