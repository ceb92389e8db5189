#include "journal.h"

#include <cstdio>
#include <map>

#include "identity/utf8.h"

namespace webview_standin {

namespace {

long long ProcessAgeMicroseconds() noexcept
{
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return 0;
    }
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const auto ticks = [](const FILETIME& time) {
        return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return (ticks(now) - ticks(creation)) / 10;
}

// Microseconds of the performance counter: monotonic and shared by all processes.
long long JournalClockMicroseconds() noexcept
{
    static const long long frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Split so that the multiplication cannot overflow for long uptimes.
    return counter.QuadPart / frequency * 1000000
        + counter.QuadPart % frequency * 1000000 / frequency;
}

// Appends the UTF-8 JSON string literal of a UTF-16 text (quotes included). Bytes of
// multi-byte sequences are all above 0x7F, so escaping goes byte by byte.
void AppendJsonString(std::string& out, std::wstring_view text)
{
    out += '"';
    for (const char c : Utf8FromWide(text)) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

JournalLine::JournalLine(std::string_view event)
{
    m_text = "{\"t_us\":" + std::to_string(JournalClockMicroseconds()) + ",\"event\":\"";
    m_text += event;
    m_text += '"';
}

void JournalLine::Name(std::string_view name)
{
    m_text += ",\"";
    m_text += name;
    m_text += "\":";
}

JournalLine& JournalLine::String(std::string_view name, std::wstring_view value)
{
    Name(name);
    AppendJsonString(m_text, value);
    return *this;
}

JournalLine& JournalLine::StringOrNull(std::string_view name, const wchar_t* value)
{
    if (value == nullptr) {
        Name(name);
        m_text += "null";
        return *this;
    }
    return String(name, value);
}

JournalLine& JournalLine::Integer(std::string_view name, long long value)
{
    Name(name);
    m_text += std::to_string(value);
    return *this;
}

JournalLine& JournalLine::Boolean(std::string_view name, bool value)
{
    Name(name);
    m_text += value ? "true" : "false";
    return *this;
}

JournalLine& JournalLine::Status(std::string_view name, HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "\"0x%08lX\"", static_cast<unsigned long>(hr));
    Name(name);
    m_text += text;
    return *this;
}

JournalLine& JournalLine::Headers(std::string_view name, const HeaderList& headers)
{
    Name(name);
    m_text += '[';
    for (std::size_t i = 0; i < headers.size(); ++i) {
        m_text += i == 0 ? "[" : ",[";
        AppendJsonString(m_text, headers[i].first);
        m_text += ',';
        AppendJsonString(m_text, headers[i].second);
        m_text += ']';
    }
    m_text += ']';
    return *this;
}

std::string JournalLine::Text() const
{
    return m_text + "}\n";
}

std::shared_ptr<Journal> Journal::Open(const std::wstring& path)
{
    static std::mutex openMutex;
    static std::map<std::wstring, std::shared_ptr<Journal>> journals;

    const std::lock_guard lock(openMutex);
    if (auto found = journals.find(path); found != journals.end()) {
        return found->second;
    }
    auto journal = std::make_shared<Journal>();
    journal->m_file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (journal->m_file == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    journal->Write(JournalLine("journal.open")
                       .Integer("process_age_us", ProcessAgeMicroseconds())
                       .Integer("pid", GetCurrentProcessId()));
    journals.emplace(path, journal);
    return journal;
}

Journal::~Journal()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
    }
}

void Journal::Write(const JournalLine& line)
{
    const std::string text = line.Text();
    const std::lock_guard lock(m_mutex);
    DWORD written = 0;
    WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace webview_standin
