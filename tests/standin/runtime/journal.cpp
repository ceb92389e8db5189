#include "journal.h"

#include <cstdio>
#include <map>

namespace webview_standin {

namespace {

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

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

// Appends the UTF-8 JSON string literal of a UTF-16 text (quotes included).
void AppendJsonString(std::string& out, std::wstring_view text)
{
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        switch (c) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\b': out += "\\b"; break;
        case U'\f': out += "\\f"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            } else {
                AppendUtf8(out, c);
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
