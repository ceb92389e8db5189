#include "loopback_site.h"

#include <algorithm>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "text/utf8.h"
#include "text/win32_files.h"
#include "text/win32_strings.h"
#include "process_launch.h"
#include "temporary_files.h"
#include "test_host.h"
#include "unix_path.h"
#include "wait_until.h"

namespace {

constexpr auto kListenTimeout = std::chrono::seconds(30);
constexpr auto kStopTimeout = std::chrono::seconds(10);

// Under Wine, Node of the host by the path the build found; on Windows node.exe from PATH.
std::wstring NodePath()
{
    if (RunningUnderWine()) {
        return std::string_view(LUMORA_NODE_PATH).empty() ? std::wstring() : WindowsPathFromUnix(LUMORA_NODE_PATH);
    }
    return TextFromGrowingBuffer([](wchar_t* buffer, std::size_t capacity) {
        return SearchPathW(nullptr, L"node.exe", nullptr, static_cast<DWORD>(capacity), buffer, nullptr);
    });
}

// Percent-encoded UTF-8, so a title reaches the script whatever code page the command
// line passes through.
std::wstring PercentEncoded(const std::wstring& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::wstring encoded;
    for (const unsigned char byte : Utf8FromWide(text)) {
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
            || byte == '.' || byte == '_' || byte == '#') {
            encoded += static_cast<wchar_t>(byte);
        } else {
            encoded += L'%';
            encoded += static_cast<wchar_t>(kHex[byte >> 4]);
            encoded += static_cast<wchar_t>(kHex[byte & 0xF]);
        }
    }
    return encoded;
}

std::wstring Quoted(const std::wstring& argument)
{
    return L"\"" + argument + L"\"";
}

// The log's complete lines, as JSON objects; a line still being written is left out.
std::vector<nlohmann::json> LogEntries(const std::wstring& path)
{
    std::vector<nlohmann::json> entries;
    // The site appends while we read.
    const std::string text = ReadWholeFile(path).value_or(std::string());
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        nlohmann::json entry = nlohmann::json::parse(text.substr(start, end - start), nullptr, false);
        if (entry.is_object() && entry.contains("event") && entry["event"].is_string()) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::string TextOf(const nlohmann::json& entry, const char* key)
{
    const auto found = entry.find(key);
    return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
}

} // namespace

LoopbackSite::~LoopbackSite()
{
    Stop();
}

::testing::AssertionResult LoopbackSite::Start(std::wstring_view host, const SitePage& page)
{
    Stop();
    const std::wstring node = NodePath();
    if (node.empty()) {
        return ::testing::AssertionFailure()
            << "no Node: none was found when the build was configured, or no node.exe on PATH";
    }
    m_logPath = NewTemporaryFile(L"lsl");
    m_lifePath = NewTemporaryFile(L"lsr");
    const std::wstring errorPath = NewTemporaryFile(L"lse");
    const std::wstring script = HostPath(WindowsPathFromUnix(LUMORA_SITE_SCRIPT_PATH));
    const std::wstring log = HostPath(m_logPath);
    const std::wstring life = HostPath(m_lifePath);
    if (m_logPath.empty() || m_lifePath.empty() || errorPath.empty() || script.empty() || log.empty() || life.empty()) {
        return ::testing::AssertionFailure() << "no temporary files for the site";
    }

    std::wstring arguments = Quoted(script) + L" --while-exists " + Quoted(life) + L" --host "
        + Quoted(std::wstring(host)) + L" --log " + Quoted(log) + L" --title " + Quoted(PercentEncoded(page.title));
    if (!page.lateTitle.empty()) {
        arguments += L" --late-title " + Quoted(PercentEncoded(page.lateTitle));
    }
    if (!page.onwardTitle.empty()) {
        arguments += L" --onward-title " + Quoted(PercentEncoded(page.onwardTitle));
    }
    if (!page.background.empty()) {
        arguments += L" --background " + Quoted(PercentEncoded(page.background));
    }
    if (!page.nextBackground.empty()) {
        arguments += L" --next-background " + Quoted(PercentEncoded(page.nextBackground));
    }
    if (!page.pageFile.empty()) {
        const std::wstring file = HostPath(WindowsPathFromUnix(LUMORA_SITE_PAGES_PATH) + L"\\" + page.pageFile);
        if (file.empty()) {
            return ::testing::AssertionFailure() << "no path for the page";
        }
        arguments += L" --page " + Quoted(file);
    }
    if (page.holdDocument) {
        m_holdPath = NewTemporaryFile(L"lsh");
        const std::wstring hold = HostPath(m_holdPath);
        if (m_holdPath.empty() || hold.empty()) {
            return ::testing::AssertionFailure() << "no temporary file for the site's hold";
        }
        arguments += L" --hold-while-exists " + Quoted(hold);
    }

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const wil::unique_hfile errors(CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
        &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::optional<LaunchedProcess> launched
        = LaunchProcess(node, nullptr, nullptr, nullptr, errors.get(), CREATE_NO_WINDOW, std::nullopt, arguments);
    if (!launched) {
        const DWORD error = GetLastError();
        DeleteFileW(errorPath.c_str());
        return ::testing::AssertionFailure() << "cannot start " << Utf8FromWide(node) << ", error " << error;
    }
    m_process = std::move(launched->process);

    const auto deadline = std::chrono::steady_clock::now() + kListenTimeout;
    while (m_port == 0 && std::chrono::steady_clock::now() < deadline) {
        for (const nlohmann::json& entry : LogEntries(m_logPath)) {
            if (TextOf(entry, "event") == "listening" && entry.contains("port") && entry["port"].is_number_unsigned()) {
                m_port = entry["port"].get<std::uint16_t>();
            }
        }
        if (m_port == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const std::string errorText = ReadWholeFile(errorPath).value_or(std::string());
    DeleteFileW(errorPath.c_str());
    if (m_port == 0) {
        return ::testing::AssertionFailure() << "the site did not listen; it wrote: " << errorText;
    }
    return ::testing::AssertionSuccess();
}

void LoopbackSite::ReleaseDocument() noexcept
{
    if (!m_holdPath.empty()) {
        DeleteFileW(m_holdPath.c_str());
        m_holdPath.clear();
    }
}

void LoopbackSite::Stop() noexcept
{
    ReleaseDocument();
    if (!m_lifePath.empty()) {
        DeleteFileW(m_lifePath.c_str());
        m_lifePath.clear();
        // The site leaves once it sees the file gone; its log says so.
        const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
        while (std::chrono::steady_clock::now() < deadline) {
            bool stopped = false;
            for (const nlohmann::json& entry : LogEntries(m_logPath)) {
                stopped = stopped || TextOf(entry, "event") == "stopped";
            }
            if (stopped) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.get(), 1);
    }
    m_process.reset();
    if (!m_logPath.empty()) {
        DeleteFileW(m_logPath.c_str());
        m_logPath.clear();
    }
    m_port = 0;
}

std::vector<ReceivedRequest> LoopbackSite::Requests() const
{
    std::vector<ReceivedRequest> requests;
    for (const nlohmann::json& entry : LogEntries(m_logPath)) {
        if (TextOf(entry, "event") != "request") {
            continue;
        }
        ReceivedRequest request;
        request.requestLine
            = TextOf(entry, "method") + " " + TextOf(entry, "target") + " HTTP/" + TextOf(entry, "httpVersion");
        if (const auto headers = entry.find("headers"); headers != entry.end() && headers->is_array()) {
            for (const nlohmann::json& header : *headers) {
                if (header.is_array() && header.size() == 2 && header[0].is_string() && header[1].is_string()) {
                    request.headers.emplace_back(header[0].get<std::string>(), header[1].get<std::string>());
                }
            }
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<std::string> LoopbackSite::RefusedHandshakes() const
{
    std::vector<std::string> refused;
    for (const nlohmann::json& entry : LogEntries(m_logPath)) {
        if (TextOf(entry, "event") == "tlsRefused") {
            refused.push_back(TextOf(entry, "message"));
        }
    }
    return refused;
}

::testing::AssertionResult LoopbackSite::WaitForRequest(
    std::string_view target, std::chrono::milliseconds timeout) const
{
    const bool reached = WaitUntil(
        [&] {
            const std::vector<ReceivedRequest> requests = Requests();
            return std::any_of(requests.begin(), requests.end(),
                [&](const ReceivedRequest& request) { return request.Target() == target; });
        },
        timeout);
    if (!reached) {
        return ::testing::AssertionFailure() << "no request for " << target << " reached the site";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LoopbackSite::WaitForRefusedHandshake(std::chrono::milliseconds timeout) const
{
    if (!WaitUntil([this] { return !RefusedHandshakes().empty(); }, timeout)) {
        return ::testing::AssertionFailure() << "no handshake was refused";
    }
    return ::testing::AssertionSuccess();
}

std::wstring SiteBrowserArguments(std::wstring_view host, std::uint16_t port, bool ignoreCertificateErrors)
{
    std::wstring arguments
        = L"--host-resolver-rules=\"MAP " + std::wstring(host) + L" 127.0.0.1:" + std::to_wstring(port) + L"\"";
    if (ignoreCertificateErrors) {
        arguments += L" --ignore-certificate-errors";
    }
    return arguments;
}
