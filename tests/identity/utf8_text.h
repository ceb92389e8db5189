// UTF-8 input for the tests and fuzz targets: corpus lines and raw fuzz bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace testing_text {

inline void AppendCodePoint(std::wstring& text, std::uint32_t codePoint)
{
    if constexpr (sizeof(wchar_t) == 2) {
        if (codePoint > 0xFFFF) {
            codePoint -= 0x10000;
            text.push_back(static_cast<wchar_t>(0xD800 + (codePoint >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF)));
            return;
        }
    }
    text.push_back(static_cast<wchar_t>(codePoint));
}

// Decodes UTF-8 into UTF-16 (or UTF-32 where wchar_t is 32 bits). Encoded surrogates
// decode to lone surrogate units and every byte that starts no valid sequence becomes
// the Latin-1 unit of that byte, so that any byte string reaches every code unit.
inline std::wstring DecodeUtf8(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[pos]);
        std::size_t length = 0;
        std::uint32_t codePoint = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1FU;
            minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0FU;
            minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07U;
            minimum = 0x10000;
        }
        bool valid = length != 0 && bytes.size() - pos >= length;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[pos + k]);
            valid = (next & 0xC0U) == 0x80U;
            codePoint = (codePoint << 6) | (next & 0x3FU);
        }
        valid = valid && codePoint >= minimum && codePoint <= 0x10FFFF;
        if (valid) {
            AppendCodePoint(text, codePoint);
            pos += length;
        } else {
            text.push_back(static_cast<wchar_t>(lead));
            ++pos;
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

}  // namespace testing_text
