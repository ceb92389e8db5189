/*
 * Checks the text that MemoryLabel makes from a byte count, first over a table of sizes and then
 * under a hostile global locale. The table walks the borders where the format changes: one decimal
 * below 10 GiB, whole numbers from there on, and a ceiling of 2147483647. The locale test swaps
 * process-wide state, so it must put the old locale back before it ends.
 */
#include "identity/memory_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <locale>
#include <string>

namespace {

// 64 bits wide, so products such as 1024 * kGiB don't overflow; multiplying before dividing keeps
// 31 * kGiB / 4 an exact 7.75 GiB.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

struct MemoryCase {
    std::uint64_t bytes;
    const wchar_t* label;
    const char* note;
};

// The unrounded size picks the format: 10 GiB less one byte still gets a decimal and reads 10.0GB,
// while 10 GiB reads 10GB. Ties differ by format: tenths go to even (7.25 to 7.2), whole numbers
// away from zero (10.5 to 11).
const MemoryCase kMemoryCases[] = {
    {16 * kGiB, L"16GB", "16 GiB"},
    {17040282747, L"16GB", "about 15.87 GiB"},
    {31 * kGiB / 2, L"16GB", "15.5 GiB exactly"},
    {10 * kGiB, L"10GB", "10 GiB exactly"},
    {10694468567, L"10.0GB", "about 9.96 GiB"},
    {8482560410, L"7.9GB", "about 7.90 GiB"},
    {31 * kGiB / 4, L"7.8GB", "7.75 GiB exactly: the even tenth"},
    {29 * kGiB / 4, L"7.2GB", "7.25 GiB exactly: the even tenth"},
    {4 * kGiB, L"4.0GB", "4 GiB exactly"},

    {10 * kGiB - 1, L"10.0GB", "one byte below 10 GiB"},
    {10683731149, L"10.0GB", "the first byte count at or above 9.95 GiB"},
    {10683731148, L"9.9GB", "the last byte count below 9.95 GiB"},
    {21 * kGiB / 2, L"11GB", "10.5 GiB exactly: away from zero, not to even"},
    {21 * kGiB / 2 - 1, L"10GB", "one byte below 10.5 GiB"},
    {25 * kGiB / 2, L"13GB", "12.5 GiB exactly"},
    {37 * kGiB / 4, L"9.2GB", "9.25 GiB exactly"},
    {39 * kGiB / 4, L"9.8GB", "9.75 GiB exactly"},
    {kGiB / 4, L"0.2GB", "0.25 GiB exactly"},
    {3 * kGiB / 4, L"0.8GB", "0.75 GiB exactly"},
    {1, L"0.0GB", "one byte"},
    {0, L"0.0GB", "nothing"},

    {1024 * kGiB, L"1024GB", "1 TiB"},
    {std::uint64_t{1} << 50, L"1048576GB", "1 PiB: no digit grouping"},
    {(std::uint64_t{1} << 31) * kGiB - kGiB, L"2147483647GB", "the largest 32-bit count"},
    {(std::uint64_t{1} << 31) * kGiB - kGiB / 2, L"2147483647GB", "rounds to 2^31 GiB: saturates"},
    {std::numeric_limits<std::uint64_t>::max(), L"2147483647GB", "the largest byte count"},
};

TEST(MemoryLabelTest, FormatsGibibytes)
{
    for (const MemoryCase& row : kMemoryCases) {
        EXPECT_EQ(MemoryLabel(row.bytes), row.label) << row.bytes << " bytes, " << row.note;
    }
}

// A global locale with a decimal comma and digit grouping must not reach the label.
struct GroupingPunctuation : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(MemoryLabelTest, IgnoresTheGlobalLocale)
{
    // The new locale owns the facet and deletes it with its last reference, so the bare new needs
    // no matching delete.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
    const std::wstring fractional = MemoryLabel(8482560410);
    const std::wstring whole = MemoryLabel(std::uint64_t{1} << 50);
    std::locale::global(previous);

    // Compared only after the old locale is back, so a failure message isn't formatted with the
    // test's punctuation.
    EXPECT_EQ(fractional, L"7.9GB");
    EXPECT_EQ(whole, L"1048576GB");
}

} // namespace
