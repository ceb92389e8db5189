#include "journal.h"

#include <windows.h>

#include <charconv>
#include <cstdlib>
#include <fstream>

#include "unique_handle.h"

namespace {

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : m_text(text) {}

    std::optional<JsonValue> ParseDocument()
    {
        JsonValue value;
        if (!ParseValue(value, 0)) {
            return std::nullopt;
        }
        SkipBlanks();
        if (m_pos != m_text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    static constexpr int kMaxDepth = 32;

    void SkipBlanks()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\n')) {
            ++m_pos;
        }
    }

    bool Consume(char c)
    {
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool ConsumeWord(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) == word) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    bool ParseValue(JsonValue& value, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        SkipBlanks();
        if (m_pos >= m_text.size()) {
            return false;
        }
        switch (m_text[m_pos]) {
        case '{':
            return ParseObject(value, depth);
        case '[':
            return ParseArray(value, depth);
        case '"':
            value.kind = JsonValue::Kind::String;
            return ParseString(value.text);
        case 't':
            value.kind = JsonValue::Kind::Bool;
            value.boolean = true;
            return ConsumeWord("true");
        case 'f':
            value.kind = JsonValue::Kind::Bool;
            return ConsumeWord("false");
        case 'n':
            return ConsumeWord("null");
        default:
            return ParseNumber(value);
        }
    }

    bool ParseObject(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::Object;
        ++m_pos;
        if (Consume('}')) {
            return true;
        }
        do {
            SkipBlanks();
            std::string key;
            if (m_pos >= m_text.size() || m_text[m_pos] != '"' || !ParseString(key) || !Consume(':')) {
                return false;
            }
            JsonValue member;
            if (!ParseValue(member, depth + 1)) {
                return false;
            }
            value.members.insert_or_assign(std::move(key), std::move(member));
        } while (Consume(','));
        return Consume('}');
    }

    bool ParseArray(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::Array;
        ++m_pos;
        if (Consume(']')) {
            return true;
        }
        do {
            JsonValue item;
            if (!ParseValue(item, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(item));
        } while (Consume(','));
        return Consume(']');
    }

    bool ParseNumber(JsonValue& value)
    {
        const size_t start = m_pos;
        bool integral = true;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '.' || c == 'e' || c == 'E' || c == '+') {
                integral = false;
            } else if (!(c == '-' || (c >= '0' && c <= '9'))) {
                break;
            }
            ++m_pos;
        }
        const std::string literal(m_text.substr(start, m_pos - start));
        if (literal.empty()) {
            return false;
        }
        value.kind = JsonValue::Kind::Number;
        char* end = nullptr;
        value.number = std::strtod(literal.c_str(), &end);
        if (end != literal.c_str() + literal.size()) {
            return false;
        }
        if (integral) {
            const auto [last, error] = std::from_chars(literal.data(), literal.data() + literal.size(), value.integer);
            return error == std::errc{} && last == literal.data() + literal.size();
        }
        value.integer = static_cast<std::int64_t>(value.number);
        return true;
    }

    static void AppendUtf8(std::string& out, char32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool ParseHex4(char32_t& code)
    {
        if (m_pos + 4 > m_text.size()) {
            return false;
        }
        unsigned value = 0;
        const auto [last, error] = std::from_chars(m_text.data() + m_pos, m_text.data() + m_pos + 4, value, 16);
        if (error != std::errc{} || last != m_text.data() + m_pos + 4) {
            return false;
        }
        m_pos += 4;
        code = value;
        return true;
    }

    bool ParseString(std::string& out)
    {
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size()) {
                return false;
            }
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t code = 0;
                if (!ParseHex4(code)) {
                    return false;
                }
                if (code >= 0xD800 && code < 0xDC00 && ConsumeWord("\\u")) {
                    char32_t low = 0;
                    if (!ParseHex4(low) || low < 0xDC00 || low >= 0xE000) {
                        return false;
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

// Every line is an object with a string "event" and a numeric "t_us".
std::optional<JournalEvent> EventFromLine(std::string_view line)
{
    std::optional<JsonValue> value = ParseJson(line);
    if (!value || value->kind != JsonValue::Kind::Object) {
        return std::nullopt;
    }
    const auto name = value->members.find("event");
    const auto time = value->members.find("t_us");
    if (name == value->members.end() || name->second.kind != JsonValue::Kind::String ||
        time == value->members.end() || time->second.kind != JsonValue::Kind::Number) {
        return std::nullopt;
    }
    JournalEvent event;
    event.name = name->second.text;
    event.tUs = time->second.integer;
    event.fields = std::move(*value);
    return event;
}

} // namespace

std::optional<JsonValue> ParseJson(std::string_view text)
{
    return JsonParser(text).ParseDocument();
}

const JsonValue* JournalEvent::Field(std::string_view key) const
{
    const auto found = fields.members.find(key);
    return found == fields.members.end() ? nullptr : &found->second;
}

std::string JournalEvent::Text(std::string_view key) const
{
    const JsonValue* value = Field(key);
    return value && value->kind == JsonValue::Kind::String ? value->text : std::string();
}

std::optional<std::int64_t> JournalEvent::Integer(std::string_view key) const
{
    const JsonValue* value = Field(key);
    if (!value || value->kind != JsonValue::Kind::Number) {
        return std::nullopt;
    }
    return value->integer;
}

std::optional<bool> JournalEvent::Bool(std::string_view key) const
{
    const JsonValue* value = Field(key);
    if (!value || value->kind != JsonValue::Kind::Bool) {
        return std::nullopt;
    }
    return value->boolean;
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

std::optional<size_t> Journal::Find(std::string_view name, size_t from) const
{
    for (size_t i = from; i < events.size(); ++i) {
        if (events[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

size_t Journal::Count(std::string_view name) const
{
    size_t count = 0;
    for (const JournalEvent& event : events) {
        count += event.name == name ? 1 : 0;
    }
    return count;
}

Journal ReadJournal(const std::wstring& path)
{
    Journal journal;
    // The writer may still hold the file open: share everything.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return journal;
    }
    std::string content;
    char buffer[16384];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        content.append(buffer, read);
    }
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        // A line without its newline is still being written.
        if (end == std::string::npos) {
            break;
        }
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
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
