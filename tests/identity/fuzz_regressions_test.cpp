// Every input on which a fuzz target once failed, through both fuzz checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz_checks.h"

namespace {

TEST(FuzzRegressions, EveryCaseKeepsThePromises)
{
    const std::filesystem::path folder(LUMORA_FUZZ_REGRESSIONS_DIR);
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder.string();
    std::size_t cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "README.md") {
            continue;
        }
        const std::string bytes = testing_text::ReadFileBytes(entry.path().string());
        const std::string name = entry.path().filename().string();
        const char* sanitizerFault = fuzz_checks::FieldSanitizerFault(bytes);
        EXPECT_EQ(sanitizerFault, nullptr) << name << ": " << sanitizerFault;
        const char* normaliserFault = fuzz_checks::ProcessorNameFault(bytes);
        EXPECT_EQ(normaliserFault, nullptr) << name << ": " << normaliserFault;
        ++cases;
    }
    if (cases == 0) {
        GTEST_SKIP() << "no regression cases in " << folder.string();
    }
}

} // namespace
