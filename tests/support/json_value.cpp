#include "json_value.h"

#include <limits>

#include "identity/utf8.h"

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<JsonValue> Document()
    {
        JsonValue value;
        if (!Value(value, 0)) {
            return std::nullopt;
        }
        SkipBlanks();
        if (m_position != m_text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    // Deeper nesting than any journal line has; it bounds the recursion.
    static constexpr int kMaxDepth = 32;

    void SkipBlanks()
    {
        while (m_position < m_text.size()
               && (m_text[m_position] == ' ' || m_text[m_position] == '\t' || m_text[m_position] == '\n'
                   || m_text[m_position] == '\r')) {
            ++m_position;
        }
    }

    bool Take(char c)
    {
        SkipBlanks();
        if (m_position < m_text.size() && m_text[m_position] == c) {
            ++m_position;
            return true;
        }
        return false;
    }

    bool Literal(std::string_view word)
    {
        if (m_text.substr(m_position, word.size()) != word) {
            return false;
        }
        m_position += word.size();
        return true;
    }

    bool Value(JsonValue& value, int depth)
    {
        if (depth > kMaxDepth) {
            return false;
        }
        SkipBlanks();
        if (m_position >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_position];
        if (c == '{') {
            return Object(value, depth);
        }
        if (c == '[') {
            return Array(value, depth);
        }
        if (c == '"') {
            value.kind = JsonValue::Kind::String;
            return String(value.text);
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            return Integer(value);
        }
        if (Literal("true") || Literal("false")) {
            value.kind = JsonValue::Kind::Boolean;
            value.boolean = c == 't';
            return true;
        }
        if (Literal("null")) {
            value.kind = JsonValue::Kind::Null;
            return true;
        }
        return false;
    }

    bool Object(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::Object;
        ++m_position;
        if (Take('}')) {
            return true;
        }
        do {
            SkipBlanks();
            std::pair<std::string, JsonValue> member;
            if (m_position >= m_text.size() || m_text[m_position] != '"' || !String(member.first) || !Take(':')
                || !Value(member.second, depth + 1)) {
                return false;
            }
            value.members.push_back(std::move(member));
        } while (Take(','));
        return Take('}');
    }

    bool Array(JsonValue& value, int depth)
    {
        value.kind = JsonValue::Kind::Array;
        ++m_position;
        if (Take(']')) {
            return true;
        }
        do {
            JsonValue item;
            if (!Value(item, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(item));
        } while (Take(','));
        return Take(']');
    }

    // Integers only, as the journal writes them; a value out of range fails.
    bool Integer(JsonValue& value)
    {
        value.kind = JsonValue::Kind::Integer;
        const bool negative = m_text[m_position] == '-';
        if (negative) {
            ++m_position;
        }
        // Accumulated negatively, so that the most negative value fits too.
        constexpr long long lowest = std::numeric_limits<long long>::min();
        long long magnitude = 0;
        bool inRange = true;
        const std::size_t start = m_position;
        while (m_position < m_text.size() && m_text[m_position] >= '0' && m_text[m_position] <= '9') {
            const int digit = m_text[m_position] - '0';
            if (magnitude < (lowest + digit) / 10) {
                inRange = false;
            } else {
                magnitude = magnitude * 10 - digit;
            }
            ++m_position;
        }
        if (!negative && magnitude == lowest) {
            inRange = false;
        }
        value.integer = negative ? magnitude : -magnitude;
        const bool leadingZero = m_position - start > 1 && m_text[start] == '0';
        const bool fraction = m_position < m_text.size()
            && (m_text[m_position] == '.' || m_text[m_position] == 'e' || m_text[m_position] == 'E');
        return m_position > start && inRange && !leadingZero && !fraction;
    }

    bool Hex4(unsigned& code)
    {
        if (m_position + 4 > m_text.size()) {
            return false;
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_position++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<unsigned>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<unsigned>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<unsigned>(c - 'A' + 10);
            } else {
                return false;
            }
        }
        return true;
    }

    bool String(std::string& out)
    {
        ++m_position;
        while (m_position < m_text.size()) {
            const char c = m_text[m_position++];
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
            if (m_position >= m_text.size()) {
                return false;
            }
            const char escape = m_text[m_position++];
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
                unsigned code = 0;
                if (!Hex4(code)) {
                    return false;
                }
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                        return false;
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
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
    std::size_t m_position = 0;
};

} // namespace

const JsonValue* JsonValue::Find(std::string_view name) const
{
    for (const auto& [memberName, value] : members) {
        if (memberName == name) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text)
{
    return Parser(text).Document();
}
