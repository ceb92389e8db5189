// Reader of the browser runtime's journal: one JSON object per line, each naming an
// event with its time and fields.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0;
    std::int64_t integer = 0; // exact value of an integral number
    std::string text;         // UTF-8
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue, std::less<>> members;
};

// The whole text as one JSON value, or nothing when it is not exactly one.
std::optional<JsonValue> ParseJson(std::string_view text);

struct JournalEvent {
    std::string name;
    std::int64_t tUs = 0;
    JsonValue fields; // the whole line's object

    const JsonValue* Field(std::string_view key) const;
    std::string Text(std::string_view key) const;          // empty unless a string
    std::optional<std::int64_t> Integer(std::string_view key) const;
    std::optional<bool> Bool(std::string_view key) const;
    // "hr" written as an unsigned hex string; nothing when absent or malformed.
    std::optional<std::uint32_t> Hresult() const;
};

struct Journal {
    std::vector<JournalEvent> events;
    std::vector<std::string> malformedLines;

    // Index of the first event with that name at or after `from`, or nothing.
    std::optional<size_t> Find(std::string_view name, size_t from = 0) const;
    template <typename Predicate>
    std::optional<size_t> FindIf(Predicate&& matches) const
    {
        for (size_t i = 0; i < events.size(); ++i) {
            if (matches(events[i])) {
                return i;
            }
        }
        return std::nullopt;
    }
    size_t Count(std::string_view name) const;
};

Journal ReadJournal(const std::wstring& path);
