/*
 * Parses JSON text into a Json value with a recursive reader, and converts its UTF-8 strings to
 * wide text. One cursor moves forward through the input; each parsing method leaves it behind what
 * it accepted, and an empty optional passes up through all callers to refuse the whole text.
 * Escaped surrogates without a partner are accepted rather than refused. The text helpers then
 * turn a string, or a named string member of an object, into UTF-16.
 */
#include "protocol_json.h"

#include "text/utf8.h"

namespace webview_standin {

namespace {

// Deep enough for any message of the protocol, and a bound for a hostile one.
constexpr int kMaxDepth = 256;

// Good for one parse, since the cursor is not reset. It views the text without copying it, so the
// text must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view text) noexcept : m_text(text) {}

    std::optional<Json> Document()
    {
        std::optional<Json> value = Value(0);
        SkipBlanks();
        // Only blanks may follow the value: "1 2" is refused.
        if (!value || m_at != m_text.size()) {
            return std::nullopt;
        }
        return value;
    }

private:
    void SkipBlanks() noexcept
    {
        while (m_at < m_text.size()
            && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    // Skips blanks even when the character is not there, which does no harm because blanks between
    // tokens carry no meaning.
    bool Take(char c) noexcept
    {
        SkipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    // Does not look at what follows the word. In "truex" the word is taken and the caller then
    // fails on the x.
    bool TakeWord(std::string_view word) noexcept
    {
        if (m_text.substr(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    std::optional<Json> Value(int depth)
    {
        SkipBlanks();
        // The outermost value has depth 0 and each container adds one, so depth 256 is accepted
        // and 257 refused. This bounds the recursion and with it the use of the stack.
        if (m_at == m_text.size() || depth > kMaxDepth) {
            return std::nullopt;
        }
        // The first character picks the method but is not consumed; the methods for objects,
        // arrays and strings step over it themselves.
        switch (m_text[m_at]) {
        case '{':
            return Object(depth);
        case '[':
            return Array(depth);
        case '"': {
            std::optional<std::string> text = String();
            return text ? std::optional<Json>(Json(std::move(*text))) : std::nullopt;
        }
        case 't':
            return TakeWord("true") ? std::optional<Json>(true) : std::nullopt;
        case 'f':
            return TakeWord("false") ? std::optional<Json>(false) : std::nullopt;
        // This optional holds a JSON null, which is a successful parse and not the same as an
        // empty optional.
        case 'n':
            return TakeWord("null") ? std::optional<Json>(nullptr) : std::nullopt;
        default:
            return Number();
        }
    }

    std::optional<Json> Object(int depth)
    {
        ++m_at;
        Json object = Json::object();
        if (Take('}')) {
            return object;
        }
        // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is
        // refused.
        do {
            SkipBlanks();
            if (m_at == m_text.size() || m_text[m_at] != '"') {
                return std::nullopt;
            }
            std::optional<std::string> key = String();
            if (!key || !Take(':')) {
                return std::nullopt;
            }
            std::optional<Json> value = Value(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            // A repeated key overwrites the earlier value, so the last one counts.
            object[std::move(*key)] = std::move(*value);
        } while (Take(','));
        return Take('}') ? std::optional<Json>(std::move(object)) : std::nullopt;
    }

    std::optional<Json> Array(int depth)
    {
        ++m_at;
        Json array = Json::array();
        if (Take(']')) {
            return array;
        }
        // In "[1,]" the value after the comma is missing: Value sends the bracket to Number, which
        // refuses it.
        do {
            std::optional<Json> value = Value(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            array.push_back(std::move(*value));
        } while (Take(','));
        return Take(']') ? std::optional<Json>(std::move(array)) : std::nullopt;
    }

    // JSON's number grammar; the value as nlohmann reads it.
    std::optional<Json> Number()
    {
        // Finds where the number ends and checks its form before nlohmann converts it. "-", "1."
        // and "1e" fail here; in "01" just the 0 is taken, and the caller fails on the 1.
        const std::size_t start = m_at;
        const auto digits = [&] {
            const std::size_t first = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
                ++m_at;
            }
            return m_at > first;
        };
        if (m_at < m_text.size() && m_text[m_at] == '-') {
            ++m_at;
        }
        if (m_at < m_text.size() && m_text[m_at] == '0') {
            ++m_at;
        } else if (!digits()) {
            return std::nullopt;
        }
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!digits()) {
                return std::nullopt;
            }
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) {
                ++m_at;
            }
            if (!digits()) {
                return std::nullopt;
            }
        }
        // With exceptions off, a failed conversion gives a discarded value that is not a number,
        // so a number too large for a double, such as 1e999, is refused.
        Json number = Json::parse(m_text.substr(start, m_at - start), nullptr, false);
        return number.is_number() ? std::optional<Json>(std::move(number)) : std::nullopt;
    }

    std::optional<unsigned> HexUnit() noexcept
    {
        // The cursor is never past the end, so this subtraction cannot wrap.
        if (m_text.size() - m_at < 4) {
            return std::nullopt;
        }
        // Each digit moves the earlier ones up by four bits: "00e9" gives 14 * 16 + 9 = 233. On a
        // bad digit the cursor stays where it stopped, so a caller that wants to go on must
        // restore it.
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_at++];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                   : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        return unit;
    }

    // At the opening quote. Bytes other than escapes are kept as they come.
    std::optional<std::string> String()
    {
        ++m_at;
        std::string text;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return text;
            }
            // Control characters must be escaped in JSON. Without the cast, bytes from 0x80 up
            // would be negative where char is signed, and all non-ASCII text would be refused.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (m_at == m_text.size()) {
                return std::nullopt;
            }
            const char escape = m_text[m_at++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                text += escape;
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                std::optional<unsigned> unit = HexUnit();
                if (!unit) {
                    return std::nullopt;
                }
                char32_t codePoint = *unit;
                // A high surrogate and the low one that follows it are one code point;
                // either alone stays a surrogate.
                if (*unit >= 0xD800 && *unit <= 0xDBFF && m_text.substr(m_at, 2) == "\\u") {
                    const std::size_t pairAt = m_at;
                    m_at += 2;
                    const std::optional<unsigned> low = HexUnit();
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        // For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        codePoint = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
                    } else {
                        m_at = pairAt;
                    }
                }
                AppendUtf8(text, codePoint);
                break;
            }
            default:
                return std::nullopt;
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    std::string_view m_text;
    // Index of the next unread byte, at most the size of the text.
    std::size_t m_at = 0;
};

} // namespace

std::optional<Json> ParseProtocolJson(std::string_view text)
{
    return Reader(text).Document();
}

std::wstring WideFromProtocolText(std::string_view text)
{
    std::wstring wide;
    // A byte count is room enough, since UTF-8 text takes no more UTF-16 units than it has bytes.
    wide.reserve(text.size());
    while (!text.empty()) {
        const std::optional<Utf8Sequence> sequence = DecodeUtf8Sequence(text);
        if (!sequence) {
            // Steps over a single byte, so decoding picks up again at the next good sequence and
            // each undecodable byte leaves its own replacement character.
            wide += L'\xFFFD';
            text.remove_prefix(1);
            continue;
        }
        AppendWide(wide, sequence->codePoint);
        text.remove_prefix(sequence->length);
    }
    return wide;
}

std::wstring ProtocolText(const Json& object, const char* key)
{
    // A missing key, a member that is not a string and an empty string all give empty text, so
    // callers cannot tell them apart.
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? WideFromProtocolText(found->get_ref<const std::string&>())
                                                       : std::wstring();
}

} // namespace webview_standin
