// A strict reader for the journal's JSON lines: objects, arrays, strings (escapes
// decoded to UTF-8), integers, booleans and null. Anything else fails the parse,
// fractions, exponents and lone surrogates included.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct JsonValue {
    enum class Kind { Null, Boolean, Integer, String, Array, Object };

    Kind kind = Kind::Null;
    bool boolean = false;
    long long integer = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The first member of an object with that name, or null.
    const JsonValue* Find(std::string_view name) const;
};

// The value of a whole text; null when it is not exactly one valid value.
std::optional<JsonValue> ParseJson(std::string_view text);
