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
    std::wstring systemMake, systemModel, boardMake, boardProduct, biosMake, biosVersion;
    std::wstring expected;
    std::vector<std::wstring> expectedCalls;
};

std::vector<ModelCase> ModelCases()
{
    const std::wstring make39(39, L'm');
    return {
        {"make and model joined by one blank", L"Dell Inc.", L"Latitude 7424 Rugged Extreme", L"Dell Inc.", L"0XFK4K",
            L"Dell Inc.", L"1.2.3", L"Dell Inc. Latitude 7424 Rugged Extreme", kSystemStage},
        {"make alone, no trailing blank", L"LENOVO", L"-", L"LENOVO", L"20L5CTO1WW", L"-", L"-", L"LENOVO",
            kSystemStage},
        {"model alone, no leading blank", L"-", L"20L5CTO1WW", L"LENOVO", L"-", L"-", L"-", L"20L5CTO1WW",
            kSystemStage},
        {"filler text passes through and the join is cut to 40", L"ASUSTeK COMPUTER INC.", L"To be filled by O.E.M.",
            L"-", L"-", L"-", L"-", L"ASUSTeK COMPUTER INC. To be filled by O.", kSystemStage},
        {"a make of 39 keeps the blank that follows it", make39, L"Model", L"-", L"-", L"-", L"-", make39 + L" ",
            kSystemStage},
        {"a join of exactly 40 stays whole", L"Gigabyte Technology Co., Ltd.", L"B450 AORUS", L"-", L"-", L"-", L"-",
            L"Gigabyte Technology Co., Ltd. B450 AORUS", kSystemStage},
        {"a make alone is cut too", L"Gigabyte Technology Co., Ltd. B450 AORUS PRO WIFI", L"-", L"-", L"-", L"-", L"-",
            L"Gigabyte Technology Co., Ltd. B450 AORUS", kSystemStage},
        {"no comparison of make and model", L"LENOVO", L"LENOVO ThinkPad", L"-", L"-", L"-", L"-",
            L"LENOVO LENOVO ThinkPad", kSystemStage},
        {"two hyphens are text", L"--", L"2288H V5", L"-", L"-", L"-", L"-", L"-- 2288H V5", kSystemStage},
        {"a value that starts with a hyphen is text", L"-O", L"N/A", L"-", L"-", L"-", L"-", L"-O N/A", kSystemStage},
        {"letters outside ASCII pass through", L"GreatWall", L"\u4E16\u6052TD120A2", L"-", L"-", L"-", L"-",
            L"GreatWall \u4E16\u6052TD120A2", kSystemStage},
        {"an empty computer system hands over to the baseboard", L"-", L"-", L"ASUSTeK COMPUTER INC.", L"PRIME B450M-A",
            L"American Megatrends Inc.", L"4602", L"ASUSTeK COMPUTER INC. PRIME B450M-A", kUpToBoard},
        {"a baseboard product alone", L"-", L"-", L"-", L"Base Board", L"-", L"-", L"Base Board", kUpToBoard},
        {"then to the BIOS, joining its make with its version", L"-", L"-", L"-", L"-", L"American Megatrends Inc.",
            L"F.20", L"American Megatrends Inc. F.20", kAllStages},
        {"a BIOS version alone", L"-", L"-", L"-", L"-", L"-", L"1.2.3", L"1.2.3", kAllStages},
        {"all six missing", L"-", L"-", L"-", L"-", L"-", L"-", L"-", kAllStages},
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
