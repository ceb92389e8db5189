// The options that steer the choice of a browser runtime, read as the runtime vendor's
// newest loader (1.0.3800.47) reads them: where each option may be set and which place
// decides, how its numbers and lists are read, and how a runtime folder's name reads as
// a version. Pure and portable: the Win32 side (runtime_discovery.cpp) reads the
// variables and the registry and hands the values here.
//
// Each function that returns a container raises std::bad_alloc when memory runs out.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The release channels, numbered as the ReleaseChannels filter numbers them, from the
// most stable to the least.
enum class ReleaseChannel : std::uint8_t { kStable, kBeta, kDev, kCanary, kInternal };
inline constexpr std::size_t kReleaseChannelCount = 5;
using ReleaseChannelSet = std::bitset<kReleaseChannelCount>;

enum class RuntimeOption {
    kBrowserExecutableFolder,
    kChannelSearchKind,
    kReleaseChannelPreference,
    kReleaseChannels,
    kUserDataFolder,
};

// Where an option may be set: its environment variable, or a policy value in one hive
// for the program's own executable name or for "*".
enum class OptionPlace {
    kVariable,
    kMachineProgram,
    kMachineEveryProgram,
    kUserProgram,
    kUserEveryProgram,
};
inline constexpr std::size_t kOptionPlaceCount = 5;

// The places of an option, in the order they are read: the variable, then the policy
// values, the machine's before the user's and the program's own before "*", except for
// the user-data folder, whose policies take the program's own name before "*" whatever
// the hive.
std::array<OptionPlace, kOptionPlaceCount> OptionPlaces(RuntimeOption option) noexcept;

// The environment variable of an option ("WEBVIEW2_CHANNEL_SEARCH_KIND"), and the name of
// its policy's key and value ("ChannelSearchKind").
const wchar_t* OptionVariable(RuntimeOption option) noexcept;
const wchar_t* OptionPolicy(RuntimeOption option) noexcept;

bool IsPolicyOfTheMachine(OptionPlace place) noexcept;
bool IsPolicyForEveryProgram(OptionPlace place) noexcept;

// A value as one place holds it: text (a variable's, or a policy's string, expanded
// where it asks to be), a policy's number, or a policy value of another type or shape.
struct OptionValue {
    enum class Type { kText, kNumber, kUnreadable };
    Type type = Type::kText;
    std::wstring text;
    std::uint32_t number = 0;
};

// The registry's type numbers of the values a policy may hold.
inline constexpr std::uint32_t kRegistryString = 1; // REG_SZ
inline constexpr std::uint32_t kRegistryExpandableString = 2; // REG_EXPAND_SZ
inline constexpr std::uint32_t kRegistryNumber = 4; // REG_DWORD

// A policy value's registry data as an option value, of any type and length: a string
// up to its first null unit, or its whole length when it has none (an odd last byte is
// dropped); a number of exactly four bytes, little-endian; anything else unreadable.
// `needsExpansion` is set for an expandable string, which the caller expands.
OptionValue OptionValueFromRegistry(std::uint32_t type, std::span<const std::uint8_t> data, bool& needsExpansion);

// Whether a value found at that place decides the option, hiding every later place
// (and the caller's argument), or is passed over. Every value that is there decides,
// even an empty or unreadable one, except a ReleaseChannels policy value that is not
// text or is empty.
bool DecidesOption(RuntimeOption option, OptionPlace place, const OptionValue& value) noexcept;

// A leading integer: white space (blank, TAB, LF, VT, FF, CR), then decimal digits, up
// to the first other unit; "01", " 1" and "1x" read as 1. Nothing when no digit comes;
// a number beyond the range reads as the largest value.
std::optional<std::uint32_t> ReadLeadingInteger(std::wstring_view text) noexcept;

// Whether a channel search kind or a channel preference reads as 1: a text's leading
// integer or a number. Empty, unreadable and every other value read as 0, the most
// stable channel first.
bool ReadsAsOne(const OptionValue& value) noexcept;

// The channels a ReleaseChannels value lets through. It is a comma-separated list; each
// entry is read as a leading integer, and one that is not a channel's number (0 to 4)
// counts as stable; empty entries are skipped, so a list of only commas lets nothing
// through. An empty list, or one that names the four public channels, is no filter:
// every channel, internal included.
ReleaseChannelSet ReadReleaseChannels(std::wstring_view list);

// The channels in the order they are searched: the least stable first when
// `leastStableFirst`, else the most stable first; only those in `channels`.
std::vector<ReleaseChannel> ChannelSearchOrder(bool leastStableFirst, ReleaseChannelSet channels);

// The four numbers of a runtime version.
using RuntimeVersion = std::array<std::uint32_t, 4>;

// One number at the start of `text` as the C library's wcstoul reads a decimal one
// into 32 bits: white space, an optional sign, then digits; a value beyond the range
// reads as the largest one, and a minus sign negates in unsigned arithmetic ("-1" is
// the largest value). `used` is how many units were read, 0 when no digit came.
std::uint32_t ReadUnsignedDecimal(std::wstring_view text, std::size_t& used) noexcept;

// A runtime folder's name as a version: up to four numbers from its start, each read by
// ReadUnsignedDecimal, separated by single dots. Reading stops at anything else, and
// missing numbers are 0: "130.0.2849" is 130.0.2849.0, "86..616.0" is 86.0.0.0.
RuntimeVersion ReadVersionFolderName(std::wstring_view name) noexcept;

// Whether a version is one the loader takes: 86.0.616.0 or later.
bool IsAcceptedVersion(const RuntimeVersion& version) noexcept;

// "130.0.2849.0": the four numbers joined by dots.
std::wstring VersionText(const RuntimeVersion& version);

// Whether a folder names its drive or share ("C:\x", "\\server\share"); anything else
// would be resolved against some current folder.
bool IsAbsolutePath(std::wstring_view path) noexcept;

// A fixed-version folder as the loader takes it: an absolute one as it stands; a
// relative one ("runtime", "..\runtime") inside `programFolder`, the folder of the
// running program's executable; one that starts at a drive's root or names a drive
// without a separator ("\runtime", "C:runtime") as it stands, which no runtime is
// loaded from, since it depends on the current drive or the drive's current folder.
std::wstring ResolveFixedFolder(std::wstring_view folder, std::wstring_view programFolder);
