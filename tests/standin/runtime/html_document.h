// What the runtime reads out of a document: its title and its immediate refresh.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webview_standin {

// The text of the first title element with character references decoded and ASCII
// whitespace collapsed to single blanks and trimmed, as a browser reports it; empty
// when the document has none.
std::wstring ExtractDocumentTitle(std::wstring_view html);

struct MetaRefresh {
    unsigned long delaySeconds = 0;
    std::wstring url; // as written in the page (not resolved); empty: the page itself
};

// The first <meta http-equiv="refresh"> whose content parses.
std::optional<MetaRefresh> FindMetaRefresh(std::wstring_view html);

// Escapes text for an HTML element or a quoted attribute value.
std::wstring EscapeHtmlText(std::wstring_view text);

} // namespace webview_standin
