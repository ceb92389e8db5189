// Reader of the browser runtime's journal: one JSON object per line, each naming an
// event with its time and fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

struct JournalEvent {
    std::string name;
    std::int64_t tUs = 0;
    nlohmann::json fields; // the whole line's object

    // The member of that name; nullptr when the line has none.
    const nlohmann::json* Field(std::string_view key) const;
    std::string Text(std::string_view key) const; // empty unless a string
    // Nothing unless an integer of 64 signed bits: no fraction, no exponent.
    std::optional<std::int64_t> Integer(std::string_view key) const;
    std::optional<bool> Bool(std::string_view key) const;
    // "hr" written as an unsigned hex string; nothing when absent or malformed.
    std::optional<std::uint32_t> Hresult() const;
};

struct Journal {
    bool opened = false;
    // The writer had not finished its last line; that line is left out.
    bool lastLineUnfinished = false;
    std::vector<JournalEvent> events;
    // Lines that are not an object with a string "event" and an integer "t_us", empty ones included.
    std::vector<std::string> malformedLines;

    // Index of the first event with that name at or after `from`, or nothing.
    std::optional<std::size_t> Find(std::string_view name, std::size_t from = 0) const;
    template <typename Predicate>
    std::optional<std::size_t> FindIf(Predicate&& matches) const
    {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (matches(events[i])) {
                return i;
            }
        }
        return std::nullopt;
    }
    std::size_t Count(std::string_view name) const;
};

Journal ReadJournal(const std::wstring& path);
