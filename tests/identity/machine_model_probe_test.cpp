#include "identity/machine_model_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_wmi_query.h"
#include "utf8_text.h"

namespace {

const std::wstring kSystemMake = L"Win32_ComputerSystem.Manufacturer";
const std::wstring kSystemModel = L"Win32_ComputerSystem.Model";
const std::wstring kBoardMake = L"Win32_BaseBoard.Manufacturer";
const std::wstring kBoardProduct = L"Win32_BaseBoard.Product";
const std::wstring kBiosMake = L"Win32_BIOS.Manufacturer";
const std::wstring kBiosVersion = L"Win32_BIOS.SMBIOSBIOSVersion";

const std::vector<std::wstring> kSystemStage = {kSystemMake, kSystemModel};
const std::vector<std::wstring> kUpToBoard = {kSystemMake, kSystemModel, kBoardMake, kBoardProduct};
const std::vector<std::wstring> kAllStages
    = {kSystemMake, kSystemModel, kBoardMake, kBoardProduct, kBiosMake, kBiosVersion};

struct ModelCase {
    const char* description;
    // The six values in query order; "-" is what the query delivers for a missing one.
    std::wstring systemMake = L"-";
    std::wstring systemModel = L"-";
    std::wstring boardMake = L"-";
    std::wstring boardProduct = L"-";
    std::wstring biosMake = L"-";
    std::wstring biosVersion = L"-";
    std::wstring expected;
    std::vector<std::wstring> expectedCalls;
};

std::vector<ModelCase> ModelCases()
{
    const std::wstring make39(39, L'm');
    return {
        {.description = "make and model joined by one blank",
            .systemMake = L"Dell Inc.",
            .systemModel = L"Latitude 7424 Rugged Extreme",
            .boardMake = L"Dell Inc.",
            .boardProduct = L"0XFK4K",
            .biosMake = L"Dell Inc.",
            .biosVersion = L"1.2.3",
            .expected = L"Dell Inc. Latitude 7424 Rugged Extreme",
            .expectedCalls = kSystemStage},
        {.description = "make alone, no trailing blank",
            .systemMake = L"LENOVO",
            .boardMake = L"LENOVO",
            .boardProduct = L"20L5CTO1WW",
            .expected = L"LENOVO",
            .expectedCalls = kSystemStage},
        {.description = "model alone, no leading blank",
            .systemModel = L"20L5CTO1WW",
            .boardMake = L"LENOVO",
            .expected = L"20L5CTO1WW",
            .expectedCalls = kSystemStage},
        {.description = "filler text passes through and the join is cut to 40",
            .systemMake = L"ASUSTeK COMPUTER INC.",
            .systemModel = L"To be filled by O.E.M.",
            .expected = L"ASUSTeK COMPUTER INC. To be filled by O.",
            .expectedCalls = kSystemStage},
        {.description = "a make of 39 keeps the blank that follows it",
            .systemMake = make39,
            .systemModel = L"Model",
            .expected = make39 + L" ",
            .expectedCalls = kSystemStage},
        {.description = "a join of exactly 40 stays whole",
            .systemMake = L"Gigabyte Technology Co., Ltd.",
            .systemModel = L"B450 AORUS",
            .expected = L"Gigabyte Technology Co., Ltd. B450 AORUS",
            .expectedCalls = kSystemStage},
        {.description = "a make alone is cut too",
            .systemMake = L"Gigabyte Technology Co., Ltd. B450 AORUS PRO WIFI",
            .expected = L"Gigabyte Technology Co., Ltd. B450 AORUS",
            .expectedCalls = kSystemStage},
        {.description = "no comparison of make and model",
            .systemMake = L"LENOVO",
            .systemModel = L"LENOVO ThinkPad",
            .expected = L"LENOVO LENOVO ThinkPad",
            .expectedCalls = kSystemStage},
        {.description = "two hyphens are text",
            .systemMake = L"--",
            .systemModel = L"2288H V5",
            .expected = L"-- 2288H V5",
            .expectedCalls = kSystemStage},
        {.description = "a value that starts with a hyphen is text",
            .systemMake = L"-O",
            .systemModel = L"N/A",
            .expected = L"-O N/A",
            .expectedCalls = kSystemStage},
        {.description = "letters outside ASCII pass through",
            .systemMake = L"GreatWall",
            .systemModel = L"\u4E16\u6052TD120A2",
            .expected = L"GreatWall \u4E16\u6052TD120A2",
            .expectedCalls = kSystemStage},
        {.description = "an empty computer system hands over to the baseboard",
            .boardMake = L"ASUSTeK COMPUTER INC.",
            .boardProduct = L"PRIME B450M-A",
            .biosMake = L"American Megatrends Inc.",
            .biosVersion = L"4602",
            .expected = L"ASUSTeK COMPUTER INC. PRIME B450M-A",
            .expectedCalls = kUpToBoard},
        {.description = "a baseboard product alone",
            .boardProduct = L"Base Board",
            .expected = L"Base Board",
            .expectedCalls = kUpToBoard},
        {.description = "then to the BIOS, joining its make with its version",
            .biosMake = L"American Megatrends Inc.",
            .biosVersion = L"F.20",
            .expected = L"American Megatrends Inc. F.20",
            .expectedCalls = kAllStages},
        {.description = "a BIOS version alone",
            .biosVersion = L"1.2.3",
            .expected = L"1.2.3",
            .expectedCalls = kAllStages},
        {.description = "all six missing", .expected = L"-", .expectedCalls = kAllStages},
    };
}

TEST(MachineModelProbeTest, TriesComputerSystemThenBaseboardThenBios)
{
    for (const ModelCase& row : ModelCases()) {
        testing_wmi::RecordingWmiQuery fake;
        fake.values = {{kSystemMake, row.systemMake}, {kSystemModel, row.systemModel}, {kBoardMake, row.boardMake},
            {kBoardProduct, row.boardProduct}, {kBiosMake, row.biosMake}, {kBiosVersion, row.biosVersion}};

        EXPECT_EQ(GetMachineModel(fake.AsQuery()), row.expected) << row.description;
        EXPECT_EQ(fake.calls, row.expectedCalls) << row.description;
    }
}

// Firmware strings as they were found in the field: each one, as a computer-system
// model or a baseboard product, comes back as its first 40 code units.
void ExpectCorpusPassesThrough(
    const char* file, const std::wstring& key, const std::vector<std::wstring>& expectedCalls)
{
    const std::vector<std::wstring> lines = testing_text::ReadUtf8Lines(std::string(LUMORA_CORPUS_DIR) + "/" + file);
    ASSERT_GT(lines.size(), 30000u) << file;
    for (const std::wstring& line : lines) {
        ASSERT_NE(line, L"-") << file << " holds the missing mark itself";
        testing_wmi::RecordingWmiQuery fake;
        fake.values = {{key, line}};

        EXPECT_EQ(GetMachineModel(fake.AsQuery()), line.substr(0, kMaxMachineModelLength));
        EXPECT_EQ(fake.calls, expectedCalls);
    }
}

TEST(MachineModelProbeTest, RealSystemModelsPassThroughCut)
{
    ExpectCorpusPassesThrough("machine_models.txt", kSystemModel, kSystemStage);
}

TEST(MachineModelProbeTest, RealBoardProductsPassThroughCut)
{
    ExpectCorpusPassesThrough("board_models.txt", kBoardProduct, kUpToBoard);
}

} // namespace
