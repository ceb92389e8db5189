#include "identity/processor_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_wmi_query.h"

namespace {

const std::wstring kName = L"Win32_Processor.Name";
const std::wstring kCaption = L"Win32_Processor.Caption";
const std::wstring kManufacturer = L"Win32_Processor.Manufacturer";

struct ProcessorCase {
    const char* description;
    // "-" is what the query delivers for a missing property.
    std::wstring name = L"-";
    std::wstring caption = L"-";
    std::wstring manufacturer = L"-";
    std::wstring expected;
    std::vector<std::wstring> expectedCalls;
};

std::vector<ProcessorCase> ProcessorCases()
{
    const std::wstring sixty(60, L'n');
    const std::wstring cut60 = std::wstring(59, L'x') + L' ';
    const std::wstring longCaption = L"Intel64 Family 6 Model 85 Stepping 4 " + std::wstring(30, L'c');
    const std::wstring longVendor = std::wstring(80, L'v');
    // A supplementary character is two code units; the cut may separate them.
    const std::wstring straddling = std::wstring(59, L'a') + L"\xD83D\xDE00";
    return {
        {.description = "a present name ends the search",
            .name = L"Intel(R) Xeon(R) Processor @ 2.00GHz",
            .caption = L"Intel64 Family 6 Model 85 Stepping 4",
            .manufacturer = L"GenuineIntel",
            .expected = L"Intel(R) Xeon(R) Processor @ 2.00GHz",
            .expectedCalls = {kName}},
        {.description = "a real name of exactly 60 stays whole",
            .name = L"Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU",
            .expected = L"Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU",
            .expectedCalls = {kName}},
        {.description = "a name of 60 stays whole", .name = sixty, .expected = sixty, .expectedCalls = {kName}},
        {.description = "a name of 61 loses its last unit",
            .name = sixty + L"Z",
            .expected = sixty,
            .expectedCalls = {kName}},
        {.description = "a cut of 70 ends in the blank at 60, not trimmed",
            .name = cut60 + std::wstring(10, L'y'),
            .expected = cut60,
            .expectedCalls = {kName}},
        {.description = "the cut counts code units",
            .name = straddling,
            .expected = std::wstring(59, L'a') + L"\xD83D",
            .expectedCalls = {kName}},
        {.description = "a missing name falls back to the caption",
            .caption = L"Intel64 Family 6 Model 85 Stepping 4",
            .manufacturer = L"GenuineIntel",
            .expected = L"Intel64 Family 6 Model 85 Stepping 4",
            .expectedCalls = {kName, kCaption}},
        {.description = "the caption is cut to 60 as well",
            .caption = longCaption,
            .manufacturer = L"GenuineIntel",
            .expected = longCaption.substr(0, 60),
            .expectedCalls = {kName, kCaption}},
        {.description = "a missing name and caption fall back to the manufacturer",
            .manufacturer = L"AuthenticAMD",
            .expected = L"AuthenticAMD",
            .expectedCalls = {kName, kCaption, kManufacturer}},
        {.description = "the manufacturer is never cut",
            .manufacturer = longVendor,
            .expected = longVendor,
            .expectedCalls = {kName, kCaption, kManufacturer}},
        {.description = "all three missing", .expected = L"-", .expectedCalls = {kName, kCaption, kManufacturer}},
        {.description = "two hyphens are text, not the missing mark",
            .name = L"--",
            .caption = L"Caption",
            .manufacturer = L"Vendor",
            .expected = L"--",
            .expectedCalls = {kName}},
        {.description = "a caption of two hyphens is text",
            .caption = L"--",
            .manufacturer = L"Vendor",
            .expected = L"--",
            .expectedCalls = {kName, kCaption}},
    };
}

TEST(ProcessorProbeTest, QueriesNameThenCaptionThenManufacturer)
{
    for (const ProcessorCase& row : ProcessorCases()) {
        testing_wmi::RecordingWmiQuery fake;
        fake.values = {{kName, row.name}, {kCaption, row.caption}, {kManufacturer, row.manufacturer}};

        EXPECT_EQ(GetProcessorName(fake.AsQuery()), row.expected) << row.description;
        EXPECT_EQ(fake.calls, row.expectedCalls) << row.description;
    }
}

} // namespace
