// The DevTools protocol's JSON as the engine writes it. Its strings are JavaScript's:
// UTF-16 that may hold lone surrogates, which the engine writes as \uXXXX escapes and a
// strict JSON reader refuses. Here strings keep them in generalised UTF-8 (a surrogate
// as its three-byte form), from which WideFromProtocolText gives back the engine's
// UTF-16 unit for unit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace webview_standin {

using Json = nlohmann::json;

// Nothing when the text is not one JSON value (trailing blanks aside).
std::optional<Json> ParseProtocolJson(std::string_view text);

// A string of a parsed message as UTF-16; bytes that start no sequence become U+FFFD.
std::wstring WideFromProtocolText(std::string_view text);

// The member `key` of an object as UTF-16; empty when it is missing or no string.
std::wstring ProtocolText(const Json& object, const char* key);

} // namespace webview_standin
