// The journal: one JSON object per line for every call the shell makes on the runtime
// and every request sent, so that tests of the whole program can see what happened.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "header_list.h"

namespace webview_standin {

// One line under construction: {"t_us":...,"event":"...", then the fields in order.
class JournalLine {
public:
    explicit JournalLine(std::string_view event);

    JournalLine& String(std::string_view name, std::wstring_view value);
    JournalLine& StringOrNull(std::string_view name, const wchar_t* value);
    JournalLine& Integer(std::string_view name, long long value);
    JournalLine& Boolean(std::string_view name, bool value);
    JournalLine& Status(std::string_view name, HRESULT hr);
    JournalLine& Headers(std::string_view name, const HeaderList& headers);

    // The finished line, newline included.
    std::string Text() const;

private:
    // Members in the order they were added.
    nlohmann::ordered_json m_object;
};

class Journal {
public:
    // The journal of a file, shared by every environment of the process that names it;
    // a file's first line from this process is the "journal.open" record. Null when
    // the file cannot be opened.
    static std::shared_ptr<Journal> Open(const std::wstring& path);

    Journal() noexcept = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();

    void Write(const JournalLine& line);

private:
    std::mutex m_mutex;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

} // namespace webview_standin
