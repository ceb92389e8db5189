/*
 * Scans HTML text directly, without building a tree, to pull out a page's title and its refresh
 * instruction, and escapes text for output. Both lookups run on one walker that hands start tags
 * to a callback until the callback returns false. The title lookup then decodes and tidies the
 * text behind the tag, while the refresh lookup splits the tag's attributes and parses the content
 * value. The helpers share no state; they pass views and positions into the caller's text, which
 * must stay alive during the call.
 */
#include "html_document.h"

#include <functional>
#include <utility>
#include <vector>

#include "ascii_text.h"
#include "text/utf8.h"

namespace webview_standin {

namespace {

constexpr std::size_t npos = std::wstring_view::npos;

// Returns the first match at or after from, or npos. Adding the needle's length to i, rather than
// subtracting it from the text's, keeps the unsigned comparison right when the needle is longer
// than the text.
std::size_t FindIgnoringAsciiCase(std::wstring_view text, std::wstring_view needle, std::size_t from) noexcept
{
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        if (EqualsIgnoringAsciiCase(text.substr(i, needle.size()), needle)) {
            return i;
        }
    }
    return npos;
}

void AppendCodePoint(std::wstring& out, unsigned long c)
{
    // Zero, surrogates and values past the last Unicode code point become the replacement
    // character U+FFFD.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    AppendWide(out, static_cast<char32_t>(c));
}

// Decodes the reference at text[0] == '&'; returns how many characters it used (0:
// not a reference).
std::size_t DecodeReference(std::wstring_view text, std::wstring& out)
{
    // The semicolon must stand at index 2 to 10, which leaves a body of one to nine characters.
    // "&;" is refused, so body.front() below has something to read, and a distant semicolon does
    // not turn plain text into a reference.
    const std::size_t semicolon = text.find(L';');
    if (semicolon == npos || semicolon < 2 || semicolon > 10) {
        return 0;
    }
    const std::wstring_view body = text.substr(1, semicolon - 1);
    if (body.front() == L'#') {
        std::wstring_view digits = body.substr(1);
        unsigned base = 10;
        if (!digits.empty() && (digits.front() == L'x' || digits.front() == L'X')) {
            base = 16;
            digits.remove_prefix(1);
        }
        if (digits.empty()) {
            return 0;
        }
        // For "&#x41;" the digits are "41", the value is 4 * 16 + 1 = 65, the letter A, and the
        // function returns 6.
        unsigned long value = 0;
        for (wchar_t c : digits) {
            unsigned digit = 0;
            if (IsAsciiDigit(c)) {
                digit = static_cast<unsigned>(c - L'0');
            } else if (base == 16 && AsciiLower(c) >= L'a' && AsciiLower(c) <= L'f') {
                digit = static_cast<unsigned>(AsciiLower(c) - L'a' + 10);
            } else {
                return 0;
            }
            // Stops growing once past 0x10FFFF, so extra digits cannot wrap round to a valid code
            // point; AppendCodePoint then replaces the value.
            value = value > 0x10FFFF ? value : value * base + digit;
        }
        AppendCodePoint(out, value);
        return semicolon + 1;
    }
    static constexpr std::pair<std::wstring_view, wchar_t> kNamed[] = {
        {L"amp", L'&'},
        {L"lt", L'<'},
        {L"gt", L'>'},
        {L"quot", L'"'},
        {L"apos", L'\''},
        {L"nbsp", L'\u00A0'},
    };
    // Names must match in exact case, so "&AMP;" stays as written.
    for (const auto& [name, character] : kNamed) {
        if (body == name) {
            out += character;
            return semicolon + 1;
        }
    }
    return 0;
}

// Decodes named (amp, lt, gt, quot, apos, nbsp) and numeric character references;
// anything else is kept as written.
std::wstring DecodeCharacterReferences(std::wstring_view text)
{
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == L'&') {
            // A refused reference has added nothing to result, so the ampersand is copied as text
            // and the scan goes on behind it. Decoded output is not read again: "&amp;lt;" gives
            // "&lt;".
            if (const std::size_t used = DecodeReference(text.substr(i), result); used != 0) {
                i += used;
                continue;
            }
        }
        result += text[i++];
    }
    return result;
}

// Holds a blank back until another character follows, so a run of tabs, newlines and blanks
// becomes one blank: "a \n b" gives "a b".
std::wstring CollapseAsciiWhitespace(std::wstring_view text)
{
    std::wstring result;
    bool pendingBlank = false;
    for (wchar_t c : TrimAsciiWhitespace(text)) {
        if (IsAsciiWhitespace(c)) {
            pendingBlank = true;
            continue;
        }
        if (pendingBlank) {
            result += L' ';
            pendingBlank = false;
        }
        result += c;
    }
    return result;
}

// The value has its character references decoded and is empty for an attribute written without
// one.
struct Attribute {
    std::wstring name; // lower case
    std::wstring value;
};

// Splits the text between a tag's name and its '>' into attributes, in page order and with
// duplicates kept. Each round starts on a character that is neither blank nor slash, so it uses up
// a name or an equals sign and the loop must end.
std::vector<Attribute> ParseAttributes(std::wstring_view text)
{
    std::vector<Attribute> attributes;
    std::size_t i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (IsAsciiWhitespace(text[i]) || text[i] == L'/')) {
            ++i;
        }
    };
    for (skipBlanks(); i < text.size(); skipBlanks()) {
        const std::size_t nameStart = i;
        while (i < text.size() && !IsAsciiWhitespace(text[i]) && text[i] != L'=' && text[i] != L'/') {
            ++i;
        }
        Attribute attribute{ToAsciiLower(text.substr(nameStart, i - nameStart)), {}};
        while (i < text.size() && IsAsciiWhitespace(text[i])) {
            ++i;
        }
        if (i < text.size() && text[i] == L'=') {
            ++i;
            while (i < text.size() && IsAsciiWhitespace(text[i])) {
                ++i;
            }
            std::size_t valueStart = i;
            std::size_t valueEnd = i;
            if (i < text.size() && (text[i] == L'"' || text[i] == L'\'')) {
                // Without a closing quote the value runs to the end of the tag text.
                const std::size_t close = text.find(text[i], i + 1);
                valueStart = i + 1;
                valueEnd = close == npos ? text.size() : close;
                i = close == npos ? text.size() : close + 1;
            } else {
                // A slash does not end an unquoted value, so content=0;url=/a/b keeps its whole
                // path.
                while (i < text.size() && !IsAsciiWhitespace(text[i])) {
                    ++i;
                }
                valueEnd = i;
            }
            attribute.value = DecodeCharacterReferences(text.substr(valueStart, valueEnd - valueStart));
        }
        // A stray "=x" has no name; its value is read to move past it and then dropped.
        if (!attribute.name.empty()) {
            attributes.push_back(std::move(attribute));
        }
    }
    return attributes;
}

// Walks the start tags of a document, skipping comments and the raw text of scripts
// and styles. The visitor gets the lower-case tag name, the attribute text and the
// position after the tag, and returns false to stop.
void VisitStartTags(
    std::wstring_view html, const std::function<bool(std::wstring_view, std::wstring_view, std::size_t)>& visit)
{
    std::size_t i = 0;
    while ((i = html.find(L'<', i)) != npos) {
        // Tags inside a comment must not reach the visitor. A comment that is never closed hides
        // the rest of the document.
        if (html.substr(i).starts_with(L"<!--")) {
            const std::size_t end = html.find(L"-->", i + 4);
            i = end == npos ? html.size() : end + 3;
            continue;
        }
        if (i + 1 >= html.size() || !IsAsciiLetter(html[i + 1])) {
            // End tags, doctypes and processing instructions are skipped whole; any
            // other '<' is text.
            const wchar_t next = i + 1 < html.size() ? html[i + 1] : L'\0';
            if (next == L'/' || next == L'!' || next == L'?') {
                const std::size_t end = html.find(L'>', i + 1);
                i = end == npos ? html.size() : end + 1;
            } else {
                ++i;
            }
            continue;
        }
        std::size_t nameEnd = i + 1;
        while (nameEnd < html.size() && !IsAsciiWhitespace(html[nameEnd]) && html[nameEnd] != L'>'
            && html[nameEnd] != L'/') {
            ++nameEnd;
        }
        // Looks for the '>' that ends the tag while tracking quotes, so the one inside
        // content="a>b" does not cut the attribute text short.
        std::size_t end = nameEnd;
        wchar_t quote = 0;
        for (; end < html.size(); ++end) {
            const wchar_t c = html[end];
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == L'"' || c == L'\'') {
                quote = c;
            } else if (c == L'>') {
                break;
            }
        }
        const std::wstring name = ToAsciiLower(html.substr(i + 1, nameEnd - i - 1));
        // A tag cut off by the end of the document is still visited, with after set to the
        // document's length.
        const std::size_t after = end < html.size() ? end + 1 : html.size();
        if (!visit(name, html.substr(nameEnd, end - nameEnd), after)) {
            return;
        }
        i = after;
        // Script code such as "a<b" would otherwise read as a tag. The walk resumes at the closing
        // tag itself, which the branch for end tags then skips.
        if (name == L"script" || name == L"style") {
            const std::size_t close = FindIgnoringAsciiCase(html, L"</" + name, i);
            i = close == npos ? html.size() : close;
        }
    }
}

// Reads a delay, an optional separator and an optional URL: "5; url='/next'" gives 5 and /next,
// while "5" alone gives 5 and an empty URL.
std::optional<MetaRefresh> ParseRefreshContent(std::wstring_view content)
{
    std::size_t i = 0;
    while (i < content.size() && IsAsciiWhitespace(content[i])) {
        ++i;
    }
    MetaRefresh refresh;
    const std::size_t digitsStart = i;
    while (i < content.size() && IsAsciiDigit(content[i])) {
        // Another digit is taken only below 100000000, so the delay ends at 999999999 at most and
        // fits a 32-bit unsigned long; further digits are passed over.
        if (refresh.delaySeconds < 100000000) {
            refresh.delaySeconds = refresh.delaySeconds * 10 + static_cast<unsigned long>(content[i] - L'0');
        }
        ++i;
    }
    // Content must start with a digit or a point. ".5" passes with a delay of 0, and "url=/a" is
    // refused.
    if (i == digitsStart && (i >= content.size() || content[i] != L'.')) {
        return std::nullopt;
    }
    // The fraction is skipped, not rounded: "1.9" waits 1 second.
    while (i < content.size() && (IsAsciiDigit(content[i]) || content[i] == L'.')) {
        ++i;
    }
    while (i < content.size() && IsAsciiWhitespace(content[i])) {
        ++i;
    }
    if (i < content.size() && (content[i] == L';' || content[i] == L',')) {
        ++i;
    }
    while (i < content.size() && IsAsciiWhitespace(content[i])) {
        ++i;
    }
    std::wstring_view url = content.substr(i);
    // The prefix goes only when an equals sign follows it, so a relative address such as
    // "urls.html" is kept whole.
    if (url.size() >= 3 && EqualsIgnoringAsciiCase(url.substr(0, 3), L"url")) {
        std::wstring_view rest = TrimAsciiWhitespace(url.substr(3));
        if (!rest.empty() && rest.front() == L'=') {
            url = TrimAsciiWhitespace(rest.substr(1));
        }
    }
    // Takes what lies between the quotes and drops anything behind the closing one; if that is
    // absent, the rest of the text is used.
    if (!url.empty() && (url.front() == L'"' || url.front() == L'\'')) {
        const std::size_t close = url.find(url.front(), 1);
        url = url.substr(1, close == npos ? npos : close - 1);
    }
    refresh.url = std::wstring(TrimAsciiWhitespace(url));
    return refresh;
}

} // namespace

// Looks at each input character once, so the ampersands it writes are not escaped again. Text that
// is already escaped does change: "&lt;" becomes "&amp;lt;".
std::wstring EscapeHtmlText(std::wstring_view text)
{
    std::wstring result;
    for (wchar_t c : text) {
        switch (c) {
        case L'&':
            result += L"&amp;";
            break;
        case L'<':
            result += L"&lt;";
            break;
        case L'>':
            result += L"&gt;";
            break;
        case L'"':
            result += L"&quot;";
            break;
        case L'\'':
            result += L"&#39;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::wstring ExtractDocumentTitle(std::wstring_view html)
{
    std::wstring title;
    VisitStartTags(html, [&](std::wstring_view name, std::wstring_view, std::size_t after) {
        if (name != L"title") {
            return true;
        }
        // The text runs to the closing tag, or to the end of the document if there is none.
        // Decoding comes before collapsing so that a newline written as "&#10;" counts as
        // whitespace too; a no-break space is not ASCII whitespace and stays.
        const std::size_t close = FindIgnoringAsciiCase(html, L"</title", after);
        title = CollapseAsciiWhitespace(
            DecodeCharacterReferences(html.substr(after, close == npos ? npos : close - after)));
        return false;
    });
    return title;
}

std::optional<MetaRefresh> FindMetaRefresh(std::wstring_view html)
{
    std::optional<MetaRefresh> refresh;
    VisitStartTags(html, [&](std::wstring_view name, std::wstring_view attributeText, std::size_t) {
        if (name != L"meta") {
            return true;
        }
        bool isRefresh = false;
        // Points into attributes, which must therefore stay unchanged until the content is parsed.
        // Both values are gathered before either is used, so their order in the tag does not
        // matter.
        const std::wstring* content = nullptr;
        const std::vector<Attribute> attributes = ParseAttributes(attributeText);
        for (const Attribute& attribute : attributes) {
            if (attribute.name == L"http-equiv") {
                isRefresh = EqualsIgnoringAsciiCase(TrimAsciiWhitespace(attribute.value), L"refresh");
            } else if (attribute.name == L"content" && content == nullptr) {
                content = &attribute.value;
            }
        }
        if (isRefresh && content != nullptr) {
            refresh = ParseRefreshContent(*content);
        }
        // A refresh whose content does not parse leaves the result empty, and the walk goes on to
        // the next meta tag.
        return !refresh.has_value();
    });
    return refresh;
}

} // namespace webview_standin
