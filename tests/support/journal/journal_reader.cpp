#include "journal_reader.h"

#include <windows.h>

#include <charconv>
#include <limits>
#include <optional>
#include <string>

#include "text/win32_files.h"

namespace {

std::optional<std::int64_t> IntegerOf(const nlohmann::json& value)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

std::optional<JournalEvent> EventFromLine(std::string_view line)
{
    nlohmann::json value = nlohmann::json::parse(line.begin(), line.end(), nullptr, false);
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto name = value.find("event");
    const auto time = value.find("t_us");
    if (name == value.end() || !name->is_string() || time == value.end() || !IntegerOf(*time)) {
        return std::nullopt;
    }
    JournalEvent event;
    event.name = name->get<std::string>();
    event.tUs = *IntegerOf(*time);
    event.fields = std::move(value);
    return event;
}

} // namespace

const nlohmann::json* JournalEvent::Field(std::string_view key) const
{
    const auto found = fields.find(key);
    return found == fields.end() ? nullptr : &*found;
}

std::string JournalEvent::Text(std::string_view key) const
{
    const nlohmann::json* value = Field(key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::optional<std::int64_t> JournalEvent::Integer(std::string_view key) const
{
    const nlohmann::json* value = Field(key);
    return value ? IntegerOf(*value) : std::nullopt;
}

std::optional<bool> JournalEvent::Bool(std::string_view key) const
{
    const nlohmann::json* value = Field(key);
    if (!value || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

std::optional<std::uint32_t> JournalEvent::Hresult() const
{
    const std::string text = Text("hr");
    if (text.size() < 3 || text.compare(0, 2, "0x") != 0) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [last, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (error != std::errc{} || last != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::size_t> Journal::Find(std::string_view name, std::size_t from) const
{
    for (std::size_t i = from; i < events.size(); ++i) {
        if (events[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t Journal::Count(std::string_view name) const
{
    std::size_t count = 0;
    for (const JournalEvent& event : events) {
        count += event.name == name ? 1 : 0;
    }
    return count;
}

Journal ReadJournal(const std::wstring& path)
{
    Journal journal;
    // The writer may still hold the file open: it is read as far as it goes.
    const std::optional<std::string> read = ReadWholeFile(path);
    if (!read) {
        return journal;
    }
    journal.opened = true;
    const std::string& content = *read;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            journal.lastLineUnfinished = true;
            break;
        }
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::optional<JournalEvent> event = EventFromLine(line);
        if (!event) {
            journal.malformedLines.emplace_back(line);
            continue;
        }
        journal.events.push_back(std::move(*event));
    }
    return journal;
}
