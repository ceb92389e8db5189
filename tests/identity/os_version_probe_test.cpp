#include "identity/os_version_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <string>

namespace {

struct VersionCase {
    std::uint32_t major;
    std::uint32_t build;
    const wchar_t* label;
};

const VersionCase kVersionCases[] = {
    {10, 21999, L"10"}, // one below the Windows 11 threshold
    {10, 22000, L"11"}, // the threshold itself
    {10, 22631, L"11"},
    {10, 26100, L"11"},
    {10, 0, L"10"},
    {10, 18362, L"10"}, // what Wine reports for "win10"
    {6, 9600, L"6"},
    {6, 7601, L"6"}, // what Wine reports for "win7"
    {5, 2600, L"5"},
    {6, 22000, L"11"}, // the build decides, whatever the major version
    {0, 4294967295u, L"11"},
    {11, 21999, L"11"}, // a major version 11 below the threshold is written as a number
    {0, 0, L"0"},
    {12, 100, L"12"},
    {4294967295u, 1, L"4294967295"},
};

TEST(OsVersionLabelTest, MapsMajorVersionAndBuild)
{
    for (const VersionCase& row : kVersionCases) {
        EXPECT_EQ(OsVersionLabel(row.major, row.build), row.label) << "major " << row.major << ", build " << row.build;
    }
}

// A global locale that groups digits and uses a comma must not reach the label.
struct GroupingPunctuation : std::numpunct<wchar_t> {
    wchar_t do_decimal_point() const override { return L','; }
    wchar_t do_thousands_sep() const override { return L'.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(OsVersionLabelTest, IgnoresTheGlobalLocale)
{
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
    const std::wstring large = OsVersionLabel(4294967295u, 1);
    const std::wstring small = OsVersionLabel(6, 7601);
    std::locale::global(previous);

    EXPECT_EQ(large, L"4294967295");
    EXPECT_EQ(small, L"6");
}

} // namespace
