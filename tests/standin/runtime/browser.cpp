/*
 * Connects an environment to a headless Chromium on its user-data folder and manages the pages
 * opened there. Open polls the folder's DevToolsActivePort file, joins the browser it names or
 * starts one, and accepts it only after it has answered and yielded a page. That page waits as the
 * spare for the first OpenPage; later calls create theirs through chained replies. m_pages maps
 * sessions to the targets still to be closed, and m_listeners routes events by session. The
 * destructor closes the pages first, then the browser if nobody else uses it, and the connection
 * last.
 */
#include "browser.h"

#include <chrono>
#include <thread>
#include <utility>

#include <wil/resource.h>

#include "ascii_text.h"
#include "text/utf8.h"
#include "text/win32_strings.h"

namespace webview_standin {

namespace {

// The start limit covers the whole polling loop in Open and is checked between tries; the other
// two bound each single awaited answer, the last one during closing.
constexpr DWORD kStartTimeoutMs = 30000;
constexpr DWORD kCommandTimeoutMs = 10000;
constexpr DWORD kCloseTimeoutMs = 5000;

using UnixFileName = char*(CDECL*)(const wchar_t*);

// Wine's own export; null elsewhere.
UnixFileName WineUnixFileName()
{
    // A null result also serves BrowserCommandLine as the test for not running under Wine.
    return reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

// A path as the engine, a Unix program under Wine, names it; as it is elsewhere.
std::wstring EnginePath(const std::wstring& path)
{
    const UnixFileName toUnix = WineUnixFileName();
    // A path with a leading slash is already in Unix form and must not be converted again.
    if (toUnix == nullptr || path.starts_with(L'/')) {
        return path;
    }
    char* unixPath = toUnix(path.c_str());
    if (unixPath == nullptr) {
        return path;
    }
    std::wstring converted = WideFromUtf8(unixPath);
    // Wine allocates the name on the process heap, so it is returned there and not to the C
    // runtime.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return converted;
}

// Keeps an argument with blanks in one piece. Nothing inside is escaped, so the argument must
// bring no quotes of its own.
std::wstring Quoted(const std::wstring& argument)
{
    return L"\"" + argument + L"\"";
}

std::wstring BrowserCommandLine(const RuntimeConfig& config, const std::wstring& userDataFolder)
{
    // Under Wine a Unix child keeps the caller's own output, which may be a pipe that a
    // test harness reads to its end: a shell takes it off the engine first.
    const bool underWine = WineUnixFileName() != nullptr;
    // The shell receives the engine's path as $0 and the switches as $@; exec then replaces the
    // shell, so no extra process stays between. The inner quotes keep paths with blanks whole when
    // the shell expands them.
    std::wstring line = underWine ? L"Z:\\bin\\sh -c \"exec \\\"$0\\\" \\\"$@\\\" </dev/null >/dev/null 2>&1\" "
            + Quoted(EnginePath(config.chromiumPath))
                                  : Quoted(config.chromiumPath);
    // Port 0 lets the browser pick a free port, which it writes to the DevToolsActivePort file
    // that ReadActivePort reads.
    line += L" --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update"
            L" --disable-sync --remote-debugging-port=0 "
        + Quoted(L"--user-data-dir=" + EnginePath(userDataFolder));
    if (config.noSandbox) {
        line += L" --no-sandbox";
    }
    // Marks the browser with its Wine prefix, for the test run that ends the prefix to
    // find any browser left over.
    if (!config.winePrefix.empty()) {
        line += L" " + Quoted(L"--lumora-standin-prefix=" + config.winePrefix);
    }
    // Appended unquoted, since the text may hold several switches.
    if (!config.additionalBrowserArguments.empty()) {
        line += L" " + config.additionalBrowserArguments;
    }
    return line;
}

struct ActivePort {
    unsigned port = 0;
    std::wstring path;
};

// <folder>\DevToolsActivePort: the port on the first line, the browser's path on the second.
std::optional<ActivePort> ReadActivePort(const std::wstring& folder)
{
    // Sharing read, write and delete keeps this polling from blocking the browser while it writes
    // or replaces the file.
    const wil::unique_hfile file(CreateFileW((folder + L"\\DevToolsActivePort").c_str(), GENERIC_READ,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
        nullptr));
    if (!file) {
        return std::nullopt;
    }
    char text[512];
    DWORD read = 0;
    if (!ReadFile(file.get(), text, sizeof text - 1, &read, nullptr)) {
        return std::nullopt;
    }
    const std::string_view content(text, read);
    const std::size_t lineEnd = content.find('\n');
    // Without a line end the file may be only partly written; the caller simply polls again.
    if (lineEnd == std::string_view::npos || lineEnd == 0) {
        return std::nullopt;
    }
    ActivePort active;
    for (const char c : content.substr(0, lineEnd)) {
        if (c < '0' || c > '9' || active.port > 65535) {
            return std::nullopt;
        }
        // Builds the number digit by digit: "9222" goes through 9, 92 and 922 to 9222.
        active.port = active.port * 10 + static_cast<unsigned>(c - '0');
    }
    std::string_view path = content.substr(lineEnd + 1);
    path = path.substr(0, path.find_first_of("\r\n"));
    if (active.port == 0 || !path.starts_with("/devtools/browser/")) {
        return std::nullopt;
    }
    active.path = WideFromUtf8(path);
    return active;
}

// Under Wine the engine is a Unix process: CreateProcessW starts it but yields no
// handle that follows it, so the browser is known by its folder's DevToolsActivePort.
bool StartBrowserProcess(const RuntimeConfig& config, const std::wstring& folder, DWORD& error)
{
    // Must be a modifiable string: CreateProcessW may write into the command line buffer.
    std::wstring commandLine = BrowserCommandLine(config, folder);
    // The engine's output goes nowhere: it must not hold on to the caller's pipes.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const wil::unique_hfile nothing(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing.get();
    startup.hStdOutput = nothing.get();
    startup.hStdError = nothing.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
            &startup, &process)) {
        // Read at once, before another call can overwrite the thread's last error.
        error = GetLastError();
        return false;
    }
    // Closing both handles only gives up the references; the browser runs on.
    const wil::unique_handle processHandle(process.hProcess);
    const wil::unique_handle threadHandle(process.hThread);
    return true;
}

std::wstring WideText(const Json& value)
{
    return value.is_string() ? WideFromUtf8(value.get<std::string>()) : std::wstring();
}

} // namespace

// The caller's folder wins over the configured one; with neither, the folder is named after the
// module.
std::wstring ResolveUserDataFolder(const wchar_t* given, const RuntimeConfig& config)
{
    if (given != nullptr && *given != L'\0') {
        return given;
    }
    if (!config.userDataFolder.empty()) {
        return config.userDataFolder;
    }
    return ModulePath() + L".WebView2";
}

// Tries the folder itself first and turns to its parents only when the path is missing. With only
// C:\a present, C:\a\b\c fails, the recursive call makes C:\a\b, and the last line then makes c.
HRESULT CreateUserDataFolder(const std::wstring& folder)
{
    if (CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) {
        // An existing name may also be a plain file, which cannot serve as the folder.
        const DWORD attributes = GetFileAttributesW(folder.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? S_OK : E_ACCESSDENIED;
    }
    if (GetLastError() != ERROR_PATH_NOT_FOUND) {
        return E_ACCESSDENIED;
    }
    const std::size_t separator = folder.find_last_of(L"\\/");
    // Ends the recursion where no parent can be made: no separator, a leading one, or one right
    // after the drive's colon.
    if (separator == std::wstring::npos || separator == 0 || folder[separator - 1] == L':') {
        return E_ACCESSDENIED;
    }
    if (FAILED(CreateUserDataFolder(folder.substr(0, separator)))) {
        return E_ACCESSDENIED;
    }
    // Another process may have created the folder in the meantime, which is just as good.
    return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS ? S_OK : E_ACCESSDENIED;
}

HRESULT Browser::Open(const RuntimeConfig& config, const std::wstring& userDataFolder, std::shared_ptr<TaskInbox> inbox,
    std::unique_ptr<Browser>& browser)
{
    // A start may find the folder held by a browser that is closing, and end at once:
    // then, after a while without a port, the browser is started again.
    constexpr int kMaxStarts = 3;
    constexpr ULONGLONG kRestartAfterMs = 8000;
    const ULONGLONG deadline = GetTickCount64() + kStartTimeoutMs;
    int starts = 0;
    // Zero makes the first start due at once, but only after the loop has tried to join a running
    // browser.
    ULONGLONG nextStart = 0;
    while (GetTickCount64() < deadline) {
        if (const std::optional<ActivePort> active = ReadActivePort(userDataFolder)) {
            DWORD connectError = 0;
            if (auto connection = DevToolsConnection::Open(active->port, active->path, inbox, connectError)) {
                const std::optional<Json> version
                    = connection->SendAndWait("Browser.getVersion", Json::object(), {}, kCommandTimeoutMs);
                // A browser that is closing answers nothing more: start again.
                std::optional<PageTarget> page;
                if (version && version->contains("userAgent")) {
                    page = OpenPageAndWait(*connection);
                }
                if (page) {
                    browser = std::make_unique<Browser>(std::move(connection));
                    browser->m_defaultUserAgent = WideText((*version)["userAgent"]);
                    // Recorded as its own, so the destructor does not take this page for another
                    // user's.
                    browser->m_opened.insert(page->targetId);
                    browser->m_spare = std::move(page);
                    return S_OK;
                }
            }
        }
        // Starts fall at about 0, 8 and 16 seconds if no browser becomes usable; after the third
        // the loop only polls until the deadline.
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

Browser::Browser(std::shared_ptr<DevToolsConnection> connection) noexcept : m_connection(std::move(connection))
{
}

Browser::~Browser()
{
    // A spare that was never handed out is not in m_pages yet and would otherwise stay open.
    if (m_spare) {
        m_pages.emplace(m_spare->sessionId, m_spare->targetId);
    }
    for (const auto& [session, target] : m_pages) {
        m_connection->SendAndWait("Target.closeTarget", Json{{"targetId", target}}, {}, kCloseTimeoutMs);
    }
    // A page just closed may still be listed, attached to this connection.
    bool othersLeft = false;
    if (const std::optional<Json> targets
        = m_connection->SendAndWait("Target.getTargets", Json::object(), {}, kCloseTimeoutMs)) {
        for (const Json& info : targets->value("targetInfos", Json::array())) {
            const std::string target = info.value("targetId", "");
            // Only an attached page that this object did not open counts as another user's.
            othersLeft = othersLeft
                || (!m_opened.contains(target) && info.value("type", "") == "page" && info.value("attached", false));
        }
    }
    if (!othersLeft) {
        m_connection->SendAndWait("Browser.close", Json::object(), {}, kCloseTimeoutMs);
    }
    // Comes last because the commands above travel over this connection.
    m_connection->Close();
}

std::optional<PageTarget> Browser::OpenPageAndWait(DevToolsConnection& connection)
{
    const std::optional<Json> created
        = connection.SendAndWait("Target.createTarget", Json{{"url", "about:blank"}}, {}, kCommandTimeoutMs);
    if (!created || !created->contains("targetId")) {
        return std::nullopt;
    }
    PageTarget page{(*created)["targetId"].get<std::string>(), {}};
    const std::optional<Json> attached = connection.SendAndWait(
        "Target.attachToTarget", Json{{"targetId", page.targetId}, {"flatten", true}}, {}, kCommandTimeoutMs);
    if (!attached || !attached->contains("sessionId")) {
        // Without a session the page is of no use, so it is closed rather than left behind in the
        // browser.
        connection.SendAndWait("Target.closeTarget", Json{{"targetId", page.targetId}}, {}, kCloseTimeoutMs);
        return std::nullopt;
    }
    page.sessionId = (*attached)["sessionId"].get<std::string>();
    return page;
}

void Browser::OpenPage(std::function<void(const PageTarget* page)> opened)
{
    // The sink captures this object, so it must not be called once the object is gone.
    m_connection->SetEventSink([this](const std::string& sessionId, const std::string& method, const Json& params) {
        OnEvent(sessionId, method, params);
    });
    if (m_spare) {
        const PageTarget page = std::move(*m_spare);
        // Moving the value out leaves the optional engaged. Emptying it before the reply runs
        // makes a nested OpenPage create a new page instead of reusing this one.
        m_spare.reset();
        m_pages.emplace(page.sessionId, page.targetId);
        // Here the reply runs before OpenPage returns. The pointer refers to a local, so the
        // receiver must copy what it wants to keep.
        opened(&page);
        return;
    }
    m_connection->Send("Target.createTarget", Json{{"url", "about:blank"}}, {},
        [this, opened = std::move(opened)](const Json* created) mutable {
            if (created == nullptr || !created->contains("targetId")) {
                opened(nullptr);
                return;
            }
            const std::string targetId = (*created)["targetId"].get<std::string>();
            // Noted before attaching, so the target counts as its own even if no session follows.
            m_opened.insert(targetId);
            m_connection->Send("Target.attachToTarget", Json{{"targetId", targetId}, {"flatten", true}}, {},
                [this, targetId, opened = std::move(opened)](const Json* attached) {
                    if (attached == nullptr || !attached->contains("sessionId")) {
                        m_connection->Send("Target.closeTarget", Json{{"targetId", targetId}});
                        opened(nullptr);
                        return;
                    }
                    const PageTarget page{targetId, (*attached)["sessionId"].get<std::string>()};
                    // Entered before the reply, so that the receiver can already call ClosePage
                    // from within it.
                    m_pages.emplace(page.sessionId, page.targetId);
                    opened(&page);
                });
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
