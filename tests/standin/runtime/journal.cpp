/*
 * Builds JSON records field by field and appends them, one per line, to a file shared within the
 * process. A line stamps its time when constructed, takes its fields through chained calls, and is
 * turned into text when a journal writes it. One lock guards the table of open journals and
 * another, in each journal, guards its writes.
 */
#include "journal.h"

#include <cstdio>
#include <map>

#include "text/utf8.h"

namespace webview_standin {

namespace {

// File times count units of 100 nanoseconds, hence the division by 10: a difference of 25000 is
// 2500 microseconds. Returns 0 if the process times cannot be read.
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
    const auto ticks
        = [](const FILETIME& time) { return (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime; };
    return (ticks(now) - ticks(creation)) / 10;
}

// Microseconds of the performance counter: monotonic and shared by all processes.
long long JournalClockMicroseconds() noexcept
{
    // The frequency is fixed while the system runs, so it is queried once.
    static const long long frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    // At 10000000 counts a second, a counter of 25000003 gives 2 whole seconds, or 2000000, plus
    // 5000003 * 1000000 / 10000000 = 500000, together 2500000.
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    // Split so that the multiplication cannot overflow for long uptimes.
    return counter.QuadPart / frequency * 1000000 + counter.QuadPart % frequency * 1000000 / frequency;
}

} // namespace

JournalLine::JournalLine(std::string_view event)
{
    // The time is that of construction, not of writing, so lines from several threads can stand in
    // the file slightly out of time order.
    m_object["t_us"] = JournalClockMicroseconds();
    m_object["event"] = event;
}

JournalLine& JournalLine::String(std::string_view name, std::wstring_view value)
{
    m_object[std::string(name)] = Utf8FromWide(value);
    return *this;
}

JournalLine& JournalLine::StringOrNull(std::string_view name, const wchar_t* value)
{
    // Keeps a null pointer apart from an empty string in the record; a string view must not be
    // built from null either.
    if (value == nullptr) {
        m_object[std::string(name)] = nullptr;
        return *this;
    }
    return String(name, value);
}

JournalLine& JournalLine::Integer(std::string_view name, long long value)
{
    m_object[std::string(name)] = value;
    return *this;
}

JournalLine& JournalLine::Boolean(std::string_view name, bool value)
{
    m_object[std::string(name)] = value;
    return *this;
}

JournalLine& JournalLine::Status(std::string_view name, HRESULT hr)
{
    // Ten characters and a terminator, as in "0x80004005", fit the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    m_object[std::string(name)] = text;
    return *this;
}

JournalLine& JournalLine::Headers(std::string_view name, const HeaderList& headers)
{
    // An array of pairs keeps the order and repeated names, which an object would lose.
    nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
    for (const auto& [headerName, value] : headers) {
        pairs.push_back(nlohmann::ordered_json::array({Utf8FromWide(headerName), Utf8FromWide(value)}));
    }
    m_object[std::string(name)] = std::move(pairs);
    return *this;
}

std::string JournalLine::Text() const
{
    // Compact, UTF-8 as it is; the strings are valid UTF-8, and replacing keeps any slip
    // from throwing into the runtime's caller.
    return m_object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::shared_ptr<Journal> Journal::Open(const std::wstring& path)
{
    static std::mutex openMutex;
    static std::map<std::wstring, std::shared_ptr<Journal>> journals;

    // Held until the opening record is written, so no other thread can get the journal and write
    // ahead of it.
    const std::lock_guard lock(openMutex);
    if (auto found = journals.find(path); found != journals.end()) {
        return found->second;
    }
    auto journal = std::make_shared<Journal>();
    // Append access alone makes each write go to the end of the file, and the share modes let
    // others read, append or delete meanwhile. Existing content is kept.
    journal->m_file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed open is not stored, so a later call tries again.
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
    // The text is built outside the lock, and the whole line with its newline goes out in one
    // write so that lines from different threads do not mix. A failed write is not reported.
    const std::string text = line.Text();
    const std::lock_guard lock(m_mutex);
    DWORD written = 0;
    WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace webview_standin
