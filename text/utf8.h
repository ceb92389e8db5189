// UTF-8, the encoding of files, pipes, the wire and the journal, and the wide text of
// the shell: UTF-16 on Windows, UTF-32 where wchar_t has 32 bits (the native build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Appends the bytes of a code point below 0x110000.
inline void AppendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Appends a code point below 0x110000 as one unit, or as a surrogate pair where wchar_t
// has 16 bits.
inline void AppendWide(std::wstring& out, char32_t codePoint)
{
    if constexpr (sizeof(wchar_t) == 2) {
        if (codePoint > 0xFFFF) {
            codePoint -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (codePoint >> 10));
            out += static_cast<wchar_t>(0xDC00 + (codePoint & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(codePoint);
}

struct Utf8Sequence {
    char32_t codePoint = 0;
    std::size_t length = 0;
};

// The sequence that starts the bytes when it is well formed: in its shortest form and
// at most U+10FFFF. Encoded surrogates pass here; decoders of whole text decide what
// they make of them. Nothing when the bytes start no such sequence.
inline std::optional<Utf8Sequence> DecodeUtf8Sequence(std::string_view bytes) noexcept
{
    if (bytes.empty()) {
        return std::nullopt;
    }
    const auto lead = static_cast<std::uint8_t>(bytes[0]);
    Utf8Sequence sequence;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return Utf8Sequence{lead, 1};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        sequence = {lead & 0x1FU, 2};
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        sequence = {lead & 0x0FU, 3};
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        sequence = {lead & 0x07U, 4};
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (bytes.size() < sequence.length) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < sequence.length; ++k) {
        const auto next = static_cast<std::uint8_t>(bytes[k]);
        if ((next & 0xC0U) != 0x80U) {
            return std::nullopt;
        }
        sequence.codePoint = (sequence.codePoint << 6) | (next & 0x3FU);
    }
    if (sequence.codePoint < minimum || sequence.codePoint > 0x10FFFF) {
        return std::nullopt;
    }
    return sequence;
}

// Nothing unless the whole text is valid UTF-8, which holds no encoded surrogates.
inline std::optional<std::wstring> WideFromValidUtf8(std::string_view bytes)
{
    std::wstring text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::optional<Utf8Sequence> sequence = DecodeUtf8Sequence(bytes);
        if (!sequence || (sequence->codePoint >= 0xD800 && sequence->codePoint <= 0xDFFF)) {
            return std::nullopt;
        }
        AppendWide(text, sequence->codePoint);
        bytes.remove_prefix(sequence->length);
    }
    return text;
}

// Surrogate pairs are joined; a lone surrogate, or a unit beyond U+10FFFF, becomes
// U+FFFD, as WideCharToMultiByte has it.
inline std::string Utf8FromWide(std::wstring_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto unit = static_cast<char32_t>(text[i]);
        const char32_t next = i + 1 < text.size() ? static_cast<char32_t>(text[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
            ++i;
        } else if ((unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF) {
            unit = 0xFFFD;
        }
        AppendUtf8(bytes, unit);
    }
    return bytes;
}

#if defined(_WIN32)
// The system's decoder, MultiByteToWideChar: invalid sequences become U+FFFD by its own
// rules, not refused, so that damaged text still shows. Empty when nothing converts.
std::wstring WideFromUtf8(std::string_view bytes);
#endif
