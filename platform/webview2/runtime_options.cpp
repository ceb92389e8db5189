#include <runtime_options.h>

#include <algorithm>
#include <iterator>
#include <limits>

#include "text/ascii.h"

namespace {

constexpr std::uint32_t kLargest = std::numeric_limits<std::uint32_t>::max();

// The oldest version accepted, 86.0.616.0, is the runtime's first stable release: the
// base interfaces the shell calls are all there, and the settings route of the user
// agent, which it lacks, has its fallback.
constexpr RuntimeVersion kOldestVersion = {86, 0, 616, 0};

// White space as the C library's classification has it in its default locale.
constexpr bool IsCWhiteSpace(wchar_t unit) noexcept
{
    return unit == L' ' || (unit >= L'\t' && unit <= L'\r');
}

std::size_t SkipWhiteSpace(std::wstring_view text) noexcept
{
    std::size_t at = 0;
    while (at < text.size() && IsCWhiteSpace(text[at])) {
        ++at;
    }
    return at;
}

// Decimal digits from `at`, saturating at the largest value; `at` ends after them.
std::uint32_t ReadDigits(std::wstring_view text, std::size_t& at, bool& overflowed) noexcept
{
    std::uint32_t value = 0;
    overflowed = false;
    for (; at < text.size() && IsAsciiDigit(text[at]); ++at) {
        const auto digit = static_cast<std::uint32_t>(text[at] - L'0');
        if (value > (kLargest - digit) / 10) {
            overflowed = true;
        } else {
            value = value * 10 + digit;
        }
    }
    return overflowed ? kLargest : value;
}

} // namespace

std::array<OptionPlace, kOptionPlaceCount> OptionPlaces(RuntimeOption option) noexcept
{
    if (option == RuntimeOption::kUserDataFolder) {
        return {OptionPlace::kVariable, OptionPlace::kMachineProgram, OptionPlace::kUserProgram,
            OptionPlace::kMachineEveryProgram, OptionPlace::kUserEveryProgram};
    }
    return {OptionPlace::kVariable, OptionPlace::kMachineProgram, OptionPlace::kMachineEveryProgram,
        OptionPlace::kUserProgram, OptionPlace::kUserEveryProgram};
}

const wchar_t* OptionVariable(RuntimeOption option) noexcept
{
    switch (option) {
    case RuntimeOption::kBrowserExecutableFolder:
        return L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";
    case RuntimeOption::kChannelSearchKind:
        return L"WEBVIEW2_CHANNEL_SEARCH_KIND";
    case RuntimeOption::kReleaseChannelPreference:
        return L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE";
    case RuntimeOption::kReleaseChannels:
        return L"WEBVIEW2_RELEASE_CHANNELS";
    case RuntimeOption::kUserDataFolder:
        break;
    }
    return L"WEBVIEW2_USER_DATA_FOLDER";
}

const wchar_t* OptionPolicy(RuntimeOption option) noexcept
{
    switch (option) {
    case RuntimeOption::kBrowserExecutableFolder:
        return L"BrowserExecutableFolder";
    case RuntimeOption::kChannelSearchKind:
        return L"ChannelSearchKind";
    case RuntimeOption::kReleaseChannelPreference:
        return L"ReleaseChannelPreference";
    case RuntimeOption::kReleaseChannels:
        return L"ReleaseChannels";
    case RuntimeOption::kUserDataFolder:
        break;
    }
    return L"UserDataFolder";
}

bool IsPolicyOfTheMachine(OptionPlace place) noexcept
{
    return place == OptionPlace::kMachineProgram || place == OptionPlace::kMachineEveryProgram;
}

bool IsPolicyForEveryProgram(OptionPlace place) noexcept
{
    return place == OptionPlace::kMachineEveryProgram || place == OptionPlace::kUserEveryProgram;
}

OptionValue OptionValueFromRegistry(std::uint32_t type, std::span<const std::uint8_t> data, bool& needsExpansion)
{
    needsExpansion = false;
    OptionValue value;
    if (type == kRegistryString || type == kRegistryExpandableString) {
        const std::size_t units = data.size() / 2;
        std::size_t length = 0;
        while (length < units && (data[2 * length] != 0 || data[2 * length + 1] != 0)) {
            ++length;
        }
        value.text.resize(length);
        for (std::size_t i = 0; i < length; ++i) {
            value.text[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
        }
        needsExpansion = type == kRegistryExpandableString;
        return value;
    }
    if (type == kRegistryNumber && data.size() == 4) {
        value.type = OptionValue::Type::kNumber;
        value.number = static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8)
            | (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
        return value;
    }
    value.type = OptionValue::Type::kUnreadable;
    return value;
}

bool DecidesOption(RuntimeOption option, OptionPlace place, const OptionValue& value) noexcept
{
    // An empty filter in a policy is passed over, as the vendor's loader does; its
    // variable, even empty, decides.
    if (option == RuntimeOption::kReleaseChannels && place != OptionPlace::kVariable) {
        return value.type == OptionValue::Type::kText && !value.text.empty();
    }
    return true;
}

std::optional<std::uint32_t> ReadLeadingInteger(std::wstring_view text) noexcept
{
    std::size_t at = SkipWhiteSpace(text);
    const std::size_t digits = at;
    bool overflowed = false;
    const std::uint32_t value = ReadDigits(text, at, overflowed);
    if (at == digits) {
        return std::nullopt;
    }
    return value;
}

bool ReadsAsOne(const OptionValue& value) noexcept
{
    switch (value.type) {
    case OptionValue::Type::kText:
        return ReadLeadingInteger(value.text) == 1u;
    case OptionValue::Type::kNumber:
        return value.number == 1;
    case OptionValue::Type::kUnreadable:
        break;
    }
    return false;
}

ReleaseChannelSet ReadReleaseChannels(std::wstring_view list)
{
    ReleaseChannelSet all;
    all.set();
    if (list.empty()) {
        return all;
    }
    ReleaseChannelSet channels;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t comma = std::min(list.find(L',', start), list.size());
        const std::wstring_view entry = list.substr(start, comma - start);
        if (!entry.empty()) {
            const std::uint32_t number = ReadLeadingInteger(entry).value_or(0);
            channels.set(number < kReleaseChannelCount ? number : 0);
        }
        start = comma + 1;
    }
    constexpr ReleaseChannelSet kPublicChannels{0b01111};
    return (channels & kPublicChannels) == kPublicChannels ? all : channels;
}

std::vector<ReleaseChannel> ChannelSearchOrder(bool leastStableFirst, ReleaseChannelSet channels)
{
    std::vector<ReleaseChannel> order;
    for (std::size_t i = 0; i < kReleaseChannelCount; ++i) {
        const std::size_t channel = leastStableFirst ? kReleaseChannelCount - 1 - i : i;
        if (channels.test(channel)) {
            order.push_back(static_cast<ReleaseChannel>(channel));
        }
    }
    return order;
}

std::uint32_t ReadUnsignedDecimal(std::wstring_view text, std::size_t& used) noexcept
{
    std::size_t at = SkipWhiteSpace(text);
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        negative = text[at] == L'-';
        ++at;
    }
    const std::size_t digits = at;
    bool overflowed = false;
    const std::uint32_t value = ReadDigits(text, at, overflowed);
    if (at == digits) {
        used = 0;
        return 0;
    }
    used = at;
    if (overflowed) {
        return kLargest;
    }
    return negative ? static_cast<std::uint32_t>(0u - value) : value;
}

RuntimeVersion ReadVersionFolderName(std::wstring_view name) noexcept
{
    RuntimeVersion version = {};
    std::size_t at = 0;
    for (std::size_t i = 0; i < version.size(); ++i) {
        std::size_t used = 0;
        const std::uint32_t number = ReadUnsignedDecimal(name.substr(at), used);
        if (used == 0) {
            break;
        }
        version[i] = number;
        at += used;
        if (at >= name.size() || name[at] != L'.') {
            break;
        }
        ++at;
    }
    return version;
}

bool IsAcceptedVersion(const RuntimeVersion& version) noexcept
{
    return !std::lexicographical_compare(
        version.begin(), version.end(), std::begin(kOldestVersion), std::end(kOldestVersion));
}

std::wstring VersionText(const RuntimeVersion& version)
{
    std::wstring text;
    for (std::size_t i = 0; i < version.size(); ++i) {
        if (i > 0) {
            text += L'.';
        }
        text += std::to_wstring(version[i]);
    }
    return text;
}

bool IsAbsolutePath(std::wstring_view path) noexcept
{
    const auto isSeparator = [](wchar_t unit) { return unit == L'\\' || unit == L'/'; };
    const bool drive = path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == L':' && isSeparator(path[2]);
    const bool share = path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
    return drive || share;
}

std::wstring ResolveFixedFolder(std::wstring_view folder, std::wstring_view programFolder)
{
    const bool fromARoot = !folder.empty() && (folder[0] == L'\\' || folder[0] == L'/');
    const bool onADrive = folder.size() >= 2 && IsAsciiLetter(folder[0]) && folder[1] == L':';
    if (IsAbsolutePath(folder) || fromARoot || onADrive || programFolder.empty()) {
        return std::wstring(folder);
    }
    // A relative folder is the program's: the current folder is whatever the program's
    // starter chose (a shortcut's "Start in", a command prompt's folder), and the library
    // search path reaches the system's and the PATH's folders, so either would load a
    // runtime, code run inside the program, from a place the program's installer never
    // chose. The vendor's loader resolves it against the executable's folder too.
    std::wstring resolved(programFolder);
    if (resolved.back() != L'\\' && resolved.back() != L'/') {
        resolved += L'\\';
    }
    resolved += folder;
    return resolved;
}
