// UTF-8 input for the tests and fuzz targets: corpus lines and raw fuzz bytes.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace testing_text {

// Decodes UTF-8 into UTF-16 (or UTF-32 where wchar_t is 32 bits). Encoded surrogates
// decode to lone surrogate units and every byte that starts no valid sequence becomes
// the Latin-1 unit of that byte, so that any byte string reaches every code unit.
inline std::wstring DecodeUtf8(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        if (const std::optional<Utf8Sequence> sequence = DecodeUtf8Sequence(bytes)) {
            AppendWide(text, sequence->codePoint);
            bytes.remove_prefix(sequence->length);
        } else {
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes.front())));
            bytes.remove_prefix(1);
        }
    }
    return text;
}

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// One entry per LF-terminated line; the padding around the text is kept.
inline std::vector<std::wstring> ReadUtf8Lines(const std::string& path)
{
    std::vector<std::wstring> lines;
    std::istringstream bytes(ReadFileBytes(path));
    for (std::string line; std::getline(bytes, line);) {
        lines.push_back(DecodeUtf8(line));
    }
    return lines;
}

} // namespace testing_text
