// How the runtime's options are read, apart from the platform: numbers as the vendor's
// loader reads them, the release-channel filter, the search order, version folder
// names, policy data of every type and length, which place decides, and the folders a
// relative fixed-version folder resolves to.
#include <runtime_options.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime_options_checks.h"

namespace {

using Type = OptionValue::Type;

// Empty optional and 0 are different results here: "0" gives the number 0, while text without a
// leading digit gives no number at all.
struct LeadingIntegerCase {
    const wchar_t* text;
    std::optional<std::uint32_t> number;
};

TEST(ReadLeadingInteger, ReadsWhiteSpaceThenDigits)
{
    // Digits are read until the first unit that is not one, so "1x" gives 1, and a sign is not
    // accepted: "+1" has no number.
    const LeadingIntegerCase cases[] = {
        {L"1", 1u}, {L"01", 1u}, {L" 1", 1u}, {L"\t\r\n\v\f 1", 1u}, {L"1x", 1u}, {L"1 ", 1u}, {L"10", 10u}, {L"0", 0u},
        {L"4294967295", 4294967295u},
        {L"4294967297", 4294967295u}, // beyond the range: the largest value, never 1 again
        {L"99999999999999999999999", 4294967295u}, {L"", std::nullopt}, {L" ", std::nullopt}, {L"x1", std::nullopt},
        {L"+1", std::nullopt}, {L"-1", std::nullopt},
        {L"\u00A01", std::nullopt}, // no-break space is not white space here
        {L"\uFF11", std::nullopt}, // a full-width digit is not a digit here
    };
    for (const LeadingIntegerCase& c : cases) {
        // A failure tells the text's length in units, not the text itself, as a wide view has no
        // narrow stream output.
        EXPECT_EQ(ReadLeadingInteger(c.text), c.number) << "\"" << std::wstring_view(c.text).size() << " units\"";
    }
}

// The value's type picks the field that counts. Text goes by its leading integer, so " 01x" is
// one; a number goes by its number field alone.
TEST(ReadsAsOne, TextByItsLeadingIntegerNumbersAsTheyAre)
{
    EXPECT_TRUE(ReadsAsOne({Type::kText, L"1", 0}));
    EXPECT_TRUE(ReadsAsOne({Type::kText, L" 01x", 0}));
    EXPECT_FALSE(ReadsAsOne({Type::kText, L"", 0}));
    EXPECT_FALSE(ReadsAsOne({Type::kText, L"2", 0}));
    EXPECT_FALSE(ReadsAsOne({Type::kText, L"true", 0}));
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits. It is held at 4294967295 instead, so
    // it does not read as one.
    EXPECT_FALSE(ReadsAsOne({Type::kText, L"4294967297", 0}));
    EXPECT_TRUE(ReadsAsOne({Type::kNumber, L"", 1}));
    // The text "1" beside a number of 0 has no say, just as the empty text above does not spoil a
    // number of 1.
    EXPECT_FALSE(ReadsAsOne({Type::kNumber, L"1", 0}));
    // 257 is 0x101, whose lowest byte is 1: the whole number has to be compared, not its first
    // byte.
    EXPECT_FALSE(ReadsAsOne({Type::kNumber, L"", 257}));
    // Both fields say one, yet an unreadable value is not one, so the type must be looked at
    // before either field.
    EXPECT_FALSE(ReadsAsOne({Type::kUnreadable, L"1", 1}));
}

struct FilterCase {
    const wchar_t* list;
    const char* channels; // stable, beta, dev, canary, internal: "1" where let through
};

TEST(ReadReleaseChannels, LetsThroughTheListedChannels)
{
    // Three near-empty lists differ: "" lets everything through, " " is one entry without a number
    // and counts as stable, and "," has no entry and lets nothing through. An entry that names no
    // channel becomes 0, so "x,4" gives stable and internal, "10001", and "x,1,2,3" completes the
    // four public channels and lifts the filter. "1,2,3,4" lacks stable and stays a filter.
    const FilterCase cases[] = {
        {L"", "11111"}, // no filter
        {L"0", "10000"}, {L"2", "00100"}, {L"4", "00001"}, {L"1,3", "01010"}, {L"3,1", "01010"}, {L" 3", "00010"},
        {L"3 ", "00010"}, {L"03", "00010"}, {L"3x", "00010"}, {L"x", "10000"}, // no channel's number: stable
        {L"5", "10000"}, {L"-1", "10000"}, {L"4294967296", "10000"}, {L" ", "10000"}, {L"x,4", "10001"},
        {L",", "00000"}, // no entry at all: nothing
        {L",,,", "00000"}, {L",3", "00010"}, // empty entries are skipped
        {L"1,,3,", "01010"}, {L"0,1,2,3", "11111"}, // the four public channels: no filter, internal too
        {L"3,2,1,0", "11111"}, {L"0,1,2,3,4", "11111"}, {L"x,1,2,3", "11111"}, {L"0,1,2", "11100"},
        {L"1,2,3,4", "01111"}, {L"0;1", "10000"}, // one entry, read up to its first non-digit
    };
    for (const FilterCase& c : cases) {
        const ReleaseChannelSet channels = ReadReleaseChannels(c.list);
        std::string seen;
        // Index 0 is written first, so the text reads from stable to internal, the reverse of a
        // binary literal, whose last digit is bit 0.
        for (std::size_t i = 0; i < kReleaseChannelCount; ++i) {
            seen += channels.test(i) ? '1' : '0';
        }
        // The entry's index comes from its address, which works because the loop takes each case
        // by reference; a copy would lie outside the array.
        EXPECT_EQ(seen, c.channels) << "list of " << std::wstring_view(c.list).size() << " units, entry "
                                    << (&c - cases);
    }
}

TEST(ChannelSearchOrder, MostOrLeastStableFirstWithinTheFilter)
{
    using enum ReleaseChannel;
    const ReleaseChannelSet all{0b11111};
    EXPECT_EQ(ChannelSearchOrder(false, all), (std::vector{kStable, kBeta, kDev, kCanary, kInternal}));
    EXPECT_EQ(ChannelSearchOrder(true, all), (std::vector{kInternal, kCanary, kDev, kBeta, kStable}));
    // Bits 1 and 3 are set, which are beta and canary.
    EXPECT_EQ(ChannelSearchOrder(false, ReleaseChannelSet{0b01010}), (std::vector{kBeta, kCanary}));
    // Bits 0 and 2 are set, stable and dev; with the least stable first, dev leads.
    EXPECT_EQ(ChannelSearchOrder(true, ReleaseChannelSet{0b00101}), (std::vector{kDev, kStable}));
    // An empty set means no channel to search, not a missing filter: that one is a set with all
    // five bits.
    EXPECT_TRUE(ChannelSearchOrder(true, ReleaseChannelSet{}).empty());
}

struct NumberCase {
    const wchar_t* text;
    std::uint32_t number;
    // Units taken from the start, white space and sign included: " 130" takes 4. It is 0 when no
    // digit follows, even if white space or a sign came first.
    std::size_t used;
};

// Unlike ReadLeadingInteger, this one accepts a sign, and a minus negates within 32 bits: "-1"
// gives 4294967295 and "-4294967295" gives 1. Digits beyond the range give the largest value
// whatever the sign, and still count as used, so "-4294967296" takes all 11 units.
TEST(ReadUnsignedDecimal, ReadsAsTheCLibraryDoes)
{
    const NumberCase cases[] = {
        {L"130", 130, 3},
        {L"130.0", 130, 3},
        {L" 130", 130, 4},
        {L"\t+7x", 7, 3},
        {L"-1", 4294967295u, 2},
        {L"-0", 0, 2},
        {L"-4294967295", 1, 11},
        {L"4294967295", 4294967295u, 10},
        {L"4294967296", 4294967295u, 10},
        {L"-4294967296", 4294967295u, 11},
        {L"000000000000000000012", 12, 21},
        {L"", 0, 0},
        {L"x", 0, 0},
        {L" ", 0, 0},
        {L"-", 0, 0},
        {L"+-1", 0, 0},
        {L".5", 0, 0},
    };
    for (const NumberCase& c : cases) {
        // No case expects 99, so a call that leaves the count unwritten fails, also where 0 is
        // expected.
        std::size_t used = 99;
        EXPECT_EQ(ReadUnsignedDecimal(c.text, used), c.number) << (&c - cases);
        EXPECT_EQ(used, c.used) << (&c - cases);
    }
}

struct VersionCase {
    const wchar_t* name;
    RuntimeVersion version;
    bool accepted;
};

TEST(ReadVersionFolderName, ReadsUpToFourNumbersAndTheFloorAppliesToThem)
{
    const VersionCase cases[] = {
        {L"120.0.2210.91", {120, 0, 2210, 91}, true},
        {L"86.0.616.0", {86, 0, 616, 0}, true},
        {L"86.0.615.99", {86, 0, 615, 99}, false},
        {L"86.0.616", {86, 0, 616, 0}, true},
        {L"86.0.616.0abc", {86, 0, 616, 0}, true},
        {L"130.0.2849", {130, 0, 2849, 0}, true},
        {L"130.0.2849.80.1", {130, 0, 2849, 80}, true},
        {L"131.0.0.0x", {131, 0, 0, 0}, true},
        {L" 130.0.2849.80", {130, 0, 2849, 80}, true},
        {L"130. 0.+2849.80", {130, 0, 2849, 80}, true},
        {L"86.0.616.", {86, 0, 616, 0}, true},
        {L"-1.0.0.0", {4294967295u, 0, 0, 0}, true},
        {L"99999999999.0.0.0", {4294967295u, 0, 0, 0}, true},
        {L"86", {86, 0, 0, 0}, false},
        {L"86x.0.616.0", {86, 0, 0, 0}, false},
        {L"86..616.0", {86, 0, 0, 0}, false},
        {L"86 .0.616.0", {86, 0, 0, 0}, false},
        {L"current", {0, 0, 0, 0}, false},
        {L"", {0, 0, 0, 0}, false},
        {L"v120.0.2210.91", {0, 0, 0, 0}, false},
    };
    for (const VersionCase& c : cases) {
        const RuntimeVersion version = ReadVersionFolderName(c.name);
        EXPECT_EQ(version, c.version) << (&c - cases);
        EXPECT_EQ(IsAcceptedVersion(version), c.accepted) << (&c - cases);
    }
}

TEST(VersionText, JoinsTheNumbersWithDots)
{
    EXPECT_EQ(VersionText({130, 0, 2849, 0}), L"130.0.2849.0");
    // The largest number has to be written as unsigned, not as -1.
    EXPECT_EQ(VersionText({4294967295u, 0, 0, 1}), L"4294967295.0.0.1");
}

// Lays text out as registry data holds it, two bytes a unit with the low byte first: u"1" becomes
// 0x31, 0x00. No terminating null is added; a case that wants one puts it in the view.
std::vector<std::uint8_t> Bytes(std::u16string_view units)
{
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

struct RegistryCase {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    Type valueType;
    // The defaults below are expectations too: a case that stops at its type also requires empty
    // text, number 0 and no expansion.
    std::wstring text = {};
    std::uint32_t number = 0;
    bool needsExpansion = false;
};

TEST(OptionValueFromRegistry, ReadsEveryTypeAndLengthSafely)
{
    // Three bytes, 0x31, 0x00 and 0x41: one whole unit and half of another, which must be dropped
    // rather than read past the end.
    std::vector<std::uint8_t> oddLength = Bytes(u"1");
    oddLength.push_back(0x41);
    // Views over text with nulls are given their length, since a view made from the pointer alone
    // would end at the first null. The literal with "2" is split because \02 would be read as a
    // single octal escape. Numbers need exactly four bytes, low byte first, so 01 02 03 84 gives
    // 0x84030201; the big-endian case has four bytes as well and is refused for its type.
    const RegistryCase cases[] = {
        {"String", kRegistryString, Bytes(std::u16string_view(u"C:\\rt\0", 6)), Type::kText, L"C:\\rt"},
        {"StringWithoutItsNull", kRegistryString, Bytes(u"1"), Type::kText, L"1"},
        {"StringOfOddLength", kRegistryString, oddLength, Type::kText, L"1"},
        {"StringUpToItsFirstNull", kRegistryString,
            Bytes(std::u16string_view(u"1\0"
                                      u"2",
                3)),
            Type::kText, L"1"},
        {"EmptyString", kRegistryString, {}, Type::kText, L""},
        {"OneByte", kRegistryString, {0x31}, Type::kText, L""},
        {"NonAsciiString", kRegistryString, Bytes(u"\u4E2D\u00E9"), Type::kText, L"\u4E2D\u00E9"},
        {"ExpandableString", kRegistryExpandableString, Bytes(u"%TEMP%\\rt"), Type::kText, L"%TEMP%\\rt", 0, true},
        {"Number", kRegistryNumber, {1, 0, 0, 0}, Type::kNumber, L"", 1},
        {"LargeNumber", kRegistryNumber, {0x01, 0x02, 0x03, 0x84}, Type::kNumber, L"", 0x84030201u},
        {"ShortNumber", kRegistryNumber, {1, 0}, Type::kUnreadable},
        {"LongNumber", kRegistryNumber, {1, 0, 0, 0, 0}, Type::kUnreadable},
        {"EmptyNumber", kRegistryNumber, {}, Type::kUnreadable},
        {"Binary", 3, {0x31, 0}, Type::kUnreadable},
        {"MultipleStrings", 7, Bytes(std::u16string_view(u"1\0\0", 3)), Type::kUnreadable},
        {"BigEndianNumber", 5, {0, 0, 0, 1}, Type::kUnreadable},
        {"QuadNumber", 11, {1, 0, 0, 0, 0, 0, 0, 0}, Type::kUnreadable},
        {"NoType", 0, {}, Type::kUnreadable},
        {"UnknownType", 0xFFFFFFFFu, {1, 0, 0, 0}, Type::kUnreadable},
    };
    for (const RegistryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of what is expected, so the call has to write the flag in every
        // case, also when the answer is false.
        bool needsExpansion = !c.needsExpansion;
        const OptionValue value = OptionValueFromRegistry(c.type, c.data, needsExpansion);
        EXPECT_EQ(value.type, c.valueType);
        EXPECT_EQ(value.text, c.text);
        EXPECT_EQ(value.number, c.number);
        EXPECT_EQ(needsExpansion, c.needsExpansion);
    }
}

TEST(OptionPlaces, TheVariableThenTheMachinesThenTheUsersPolicies)
{
    using enum OptionPlace;
    // Both machine places come before both user places, so a machine policy for every program goes
    // ahead of a user policy for this one.
    const std::array<OptionPlace, kOptionPlaceCount> hiveFirst
        = {kVariable, kMachineProgram, kMachineEveryProgram, kUserProgram, kUserEveryProgram};
    for (const RuntimeOption option : {RuntimeOption::kBrowserExecutableFolder, RuntimeOption::kChannelSearchKind,
             RuntimeOption::kReleaseChannelPreference, RuntimeOption::kReleaseChannels}) {
        EXPECT_EQ(OptionPlaces(option), hiveFirst) << static_cast<int>(option);
    }
    // The user-data folder takes the program's own name before "*" whatever the hive.
    const std::array<OptionPlace, kOptionPlaceCount> programFirst
        = {kVariable, kMachineProgram, kUserProgram, kMachineEveryProgram, kUserEveryProgram};
    EXPECT_EQ(OptionPlaces(RuntimeOption::kUserDataFolder), programFirst);
}

TEST(DecidesOption, EveryValueThatIsThereDecidesButAnEmptyFilterPolicy)
{
    const OptionValue empty{Type::kText, L"", 0};
    const OptionValue text{Type::kText, L"3", 0};
    const OptionValue number{Type::kNumber, L"", 3};
    const OptionValue unreadable{Type::kUnreadable, L"", 0};
    for (const RuntimeOption option : {RuntimeOption::kBrowserExecutableFolder, RuntimeOption::kChannelSearchKind,
             RuntimeOption::kReleaseChannelPreference, RuntimeOption::kUserDataFolder}) {
        // Walks the option's own search order, so the variable and the four policy places are each
        // tried with all four values.
        for (const OptionPlace place : OptionPlaces(option)) {
            for (const OptionValue* value : {&empty, &text, &number, &unreadable}) {
                EXPECT_TRUE(DecidesOption(option, place, *value));
            }
        }
    }
    // The exception for empty filters covers policies, not the variable: an empty variable still
    // decides, and as a list it filters nothing.
    EXPECT_TRUE(DecidesOption(RuntimeOption::kReleaseChannels, OptionPlace::kVariable, empty));
    EXPECT_TRUE(DecidesOption(RuntimeOption::kReleaseChannels, OptionPlace::kVariable, text));
    for (const OptionPlace place : {OptionPlace::kMachineProgram, OptionPlace::kMachineEveryProgram,
             OptionPlace::kUserProgram, OptionPlace::kUserEveryProgram}) {
        EXPECT_TRUE(DecidesOption(RuntimeOption::kReleaseChannels, place, text));
        EXPECT_FALSE(DecidesOption(RuntimeOption::kReleaseChannels, place, empty));
        // The number 3 does not decide although the text "3" does: for this option a policy has to
        // be text that is not empty.
        EXPECT_FALSE(DecidesOption(RuntimeOption::kReleaseChannels, place, number));
        EXPECT_FALSE(DecidesOption(RuntimeOption::kReleaseChannels, place, unreadable));
    }
}

struct FolderCase {
    const wchar_t* folder;
    const wchar_t* programFolder;
    const wchar_t* resolved;
};

TEST(ResolveFixedFolder, ARelativeFolderIsTheProgramsFolders)
{
    // Joining adds a backslash unless the program's folder already ends in one, and dot segments
    // are kept as written, not resolved. With an empty program folder nothing is put in front, as
    // a lone backslash would turn "runtime" into a path from the drive's root.
    const FolderCase cases[] = {
        {L"C:\\Runtimes\\130", L"C:\\Program Files\\Lumora", L"C:\\Runtimes\\130"},
        {L"c:/Runtimes", L"C:\\Program Files\\Lumora", L"c:/Runtimes"},
        {L"\\\\server\\share\\rt", L"C:\\Program Files\\Lumora", L"\\\\server\\share\\rt"},
        {L"runtime", L"C:\\Program Files\\Lumora", L"C:\\Program Files\\Lumora\\runtime"},
        {L"..\\runtime", L"C:\\Program Files\\Lumora", L"C:\\Program Files\\Lumora\\..\\runtime"},
        {L".\\rt", L"C:\\Lumora\\", L"C:\\Lumora\\.\\rt"},
        {L"rt", L"\\\\server\\apps", L"\\\\server\\apps\\rt"},
        // These depend on the current drive or a drive's current folder: left as they are,
        // which names no runtime.
        {L"\\runtime", L"C:\\Lumora", L"\\runtime"},
        {L"C:runtime", L"D:\\Lumora", L"C:runtime"},
        {L"runtime", L"", L"runtime"},
    };
    for (const FolderCase& c : cases) {
        EXPECT_EQ(ResolveFixedFolder(c.folder, c.programFolder), c.resolved) << (&c - cases);
    }
    EXPECT_TRUE(IsAbsolutePath(L"C:\\x"));
    EXPECT_TRUE(IsAbsolutePath(L"\\\\s\\x"));
    // A drive letter needs a separator after it to make the path absolute. ResolveFixedFolder
    // still does not join such a path to the program's folder.
    EXPECT_FALSE(IsAbsolutePath(L"C:x"));
    EXPECT_FALSE(IsAbsolutePath(L"\\x"));
    EXPECT_FALSE(IsAbsolutePath(L"x"));
    EXPECT_FALSE(IsAbsolutePath(L""));
}

// The fuzz target's seeds and every input on which it once failed keep its promises.
TEST(RuntimeOptionsFuzzInputs, KeepThePromises)
{
    for (const char* folder : {LUMORA_FUZZ_CORPUS_DIR, LUMORA_FUZZ_REGRESSIONS_DIR}) {
        // Stops the test here if the folder is missing, because the directory iterator below would
        // throw.
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().filename() == "README.md") {
                continue;
            }
            // A null result means that the bytes broke no promise; otherwise it is the text that
            // names the fault.
            const char* fault = fuzz_checks::RuntimeOptionsFault(testing_text::ReadFileBytes(entry.path().string()));
            // The message is built when the check fails, and then the pointer is not null, so it
            // can be streamed.
            EXPECT_EQ(fault, nullptr) << entry.path().filename().string() << ": " << fault;
        }
    }
}

} // namespace
