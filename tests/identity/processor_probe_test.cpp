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
    std::wstring name;
    std::wstring caption;
    std::wstring manufacturer;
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
        {"a present name ends the search", L"Intel(R) Xeon(R) Processor @ 2.00GHz",
            L"Intel64 Family 6 Model 85 Stepping 4", L"GenuineIntel", L"Intel(R) Xeon(R) Processor @ 2.00GHz", {kName}},
        {"a real name of exactly 60 stays whole", L"Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU", L"-",
            L"-", L"Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU", {kName}},
        {"a name of 60 stays whole", sixty, L"-", L"-", sixty, {kName}},
        {"a name of 61 loses its last unit", sixty + L"Z", L"-", L"-", sixty, {kName}},
        {"a cut of 70 ends in the blank at 60, not trimmed", cut60 + std::wstring(10, L'y'), L"-", L"-", cut60,
            {kName}},
        {"the cut counts code units", straddling, L"-", L"-", std::wstring(59, L'a') + L"\xD83D", {kName}},
        {"a missing name falls back to the caption", L"-", L"Intel64 Family 6 Model 85 Stepping 4", L"GenuineIntel",
            L"Intel64 Family 6 Model 85 Stepping 4", {kName, kCaption}},
        {"the caption is cut to 60 as well", L"-", longCaption, L"GenuineIntel", longCaption.substr(0, 60),
            {kName, kCaption}},
        {"a missing name and caption fall back to the manufacturer", L"-", L"-", L"AuthenticAMD", L"AuthenticAMD",
            {kName, kCaption, kManufacturer}},
        {"the manufacturer is never cut", L"-", L"-", longVendor, longVendor, {kName, kCaption, kManufacturer}},
        {"all three missing", L"-", L"-", L"-", L"-", {kName, kCaption, kManufacturer}},
        {"two hyphens are text, not the missing mark", L"--", L"Caption", L"Vendor", L"--", {kName}},
        {"a caption of two hyphens is text", L"-", L"--", L"Vendor", L"--", {kName, kCaption}},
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
