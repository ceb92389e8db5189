// One fuzz input through the readers of the browser runtime's options, checked against
// what each promises, and the numbers against the C library's own wcstoul where the
// input is plain ASCII. Shared by the fuzz target and the replay of the regression
// inputs in the unit tests.
#pragma once

#include <runtime_options.h>

#include <cerrno>
#include <cstdint>
#include <cwchar>
#include <span>
#include <string>
#include <string_view>

#include "utf8_text.h"

namespace fuzz_checks {

// Printable ASCII and the C library's white space: every C library classifies these
// alike, so its wcstoul is a reference over them.
inline bool IsPlainAscii(std::wstring_view text)
{
    for (const wchar_t unit : text) {
        if (!((unit >= L' ' && unit <= L'~') || (unit >= L'\t' && unit <= L'\r'))) {
            return false;
        }
    }
    return true;
}

// What wcstoul reads at the start of `text`, taken into 32 bits as a 32-bit unsigned
// long holds it.
inline std::uint32_t ReferenceUnsignedDecimal(const std::wstring& text, std::size_t& used)
{
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long value = std::wcstoul(text.c_str(), &end, 10);
    used = static_cast<std::size_t>(end - text.c_str());
    constexpr std::uint32_t kLargest = 0xFFFFFFFFu;
    if (errno == ERANGE) {
        return kLargest;
    }
    if constexpr (sizeof(unsigned long) == 4) {
        return static_cast<std::uint32_t>(value);
    } else {
        // A 64-bit unsigned long wraps a negative number at 64 bits: its magnitude,
        // beyond 32 bits, is out of a 32-bit one's range.
        std::size_t at = 0;
        while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) {
            ++at;
        }
        const bool negative = at < text.size() && text[at] == L'-';
        const unsigned long magnitude = negative ? 0ul - value : value;
        if (magnitude > kLargest) {
            return kLargest;
        }
        return negative ? static_cast<std::uint32_t>(0u - static_cast<std::uint32_t>(magnitude))
                        : static_cast<std::uint32_t>(magnitude);
    }
}

inline const char* NumberFault(std::wstring_view text)
{
    std::size_t used = 0;
    const std::uint32_t number = ReadUnsignedDecimal(text, used);
    if (used > text.size() || (used == 0 && number != 0)) {
        return "ReadUnsignedDecimal: read beyond the text or a number from nothing";
    }
    if (IsPlainAscii(text)) {
        std::size_t referenceUsed = 0;
        const std::uint32_t reference = ReferenceUnsignedDecimal(std::wstring(text), referenceUsed);
        if (used != referenceUsed || number != reference) {
            return "ReadUnsignedDecimal: differs from the C library's wcstoul";
        }
    }
    const std::optional<std::uint32_t> leading = ReadLeadingInteger(text);
    std::size_t at = 0;
    while (at < text.size() && (text[at] == L' ' || (text[at] >= L'\t' && text[at] <= L'\r'))) {
        ++at;
    }
    const bool digitFollows = at < text.size() && text[at] >= L'0' && text[at] <= L'9';
    if (leading.has_value() != digitFollows || (leading && *leading != number)) {
        return "ReadLeadingInteger: a number without digits, or another than the unsigned reading";
    }
    return nullptr;
}

inline const char* VersionFault(std::wstring_view text)
{
    const RuntimeVersion version = ReadVersionFolderName(text);
    if (ReadVersionFolderName(VersionText(version)) != version) {
        return "ReadVersionFolderName: its own text reads as another version";
    }
    const RuntimeVersion oldest = {86, 0, 616, 0};
    if (IsAcceptedVersion(version) != (version >= oldest)) {
        return "IsAcceptedVersion: the floor is not 86.0.616.0";
    }
    return nullptr;
}

inline const char* ChannelsFault(std::wstring_view text)
{
    const ReleaseChannelSet channels = ReadReleaseChannels(text);
    const bool onlyCommas = !text.empty() && text.find_first_not_of(L',') == std::wstring_view::npos;
    if (text.empty() && !channels.all()) {
        return "ReadReleaseChannels: an empty list filters";
    }
    if (channels.none() != onlyCommas) {
        return "ReadReleaseChannels: nothing let through, though an entry is there, or the reverse";
    }
    if (channels.to_ulong() == 0b01111) {
        return "ReadReleaseChannels: the four public channels without internal";
    }
    for (const bool leastStableFirst : {false, true}) {
        const std::vector<ReleaseChannel> order = ChannelSearchOrder(leastStableFirst, channels);
        if (order.size() != channels.count()) {
            return "ChannelSearchOrder: another number of channels than the filter's";
        }
        for (std::size_t i = 1; i < order.size(); ++i) {
            if ((order[i - 1] < order[i]) == leastStableFirst) {
                return "ChannelSearchOrder: out of order";
            }
        }
    }
    return nullptr;
}

inline const char* FolderFault(std::wstring_view text)
{
    constexpr std::wstring_view kProgramFolder = L"C:\\Program Files\\Lumora";
    const std::wstring resolved = ResolveFixedFolder(text, kProgramFolder);
    if (resolved == text) {
        return nullptr;
    }
    if (!IsAbsolutePath(resolved) || !resolved.starts_with(std::wstring(kProgramFolder) + L"\\")
        || !resolved.ends_with(text)) {
        return "ResolveFixedFolder: a relative folder outside the program's folder";
    }
    return nullptr;
}

inline const char* RegistryFault(std::string_view bytes)
{
    if (bytes.empty()) {
        return nullptr;
    }
    const std::uint32_t type = static_cast<unsigned char>(bytes.front()) % 12;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data() + 1);
    const std::span<const std::uint8_t> span(data, bytes.size() - 1);
    bool needsExpansion = false;
    const OptionValue value = OptionValueFromRegistry(type, span, needsExpansion);
    const bool text = type == kRegistryString || type == kRegistryExpandableString;
    if ((value.type == OptionValue::Type::kText) != text || needsExpansion != (type == kRegistryExpandableString)
        || (value.type == OptionValue::Type::kNumber) != (type == kRegistryNumber && span.size() == 4)) {
        return "OptionValueFromRegistry: the value's type does not follow the data's";
    }
    if (value.text.size() > span.size() / 2 || value.text.find(L'\0') != std::wstring::npos) {
        return "OptionValueFromRegistry: text beyond the data or past its null";
    }
    for (const RuntimeOption option : {RuntimeOption::kReleaseChannels, RuntimeOption::kChannelSearchKind}) {
        for (const OptionPlace place : OptionPlaces(option)) {
            static_cast<void>(DecidesOption(option, place, value));
        }
    }
    static_cast<void>(ReadsAsOne(value));
    return nullptr;
}

// Null when every promise holds, otherwise what was broken.
inline const char* RuntimeOptionsFault(std::string_view bytes)
{
    const std::wstring text = testing_text::DecodeUtf8(bytes);
    for (const auto check : {NumberFault, VersionFault, ChannelsFault, FolderFault}) {
        if (const char* fault = check(text)) {
            return fault;
        }
    }
    return RegistryFault(bytes);
}

} // namespace fuzz_checks
