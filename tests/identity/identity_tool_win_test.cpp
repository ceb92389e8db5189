// The diagnostic tool, run as its users run it: a child process whose output is read
// from a pipe.

#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "text/ascii.h"
#include "identity/field_sanitizer.h"
#include "identity/machine_model_probe.h"
#include "identity/memory_probe.h"
#include "identity/os_version_probe.h"
#include "identity/processor_name_normalizer.h"
#include "identity/processor_probe.h"
#include "identity/user_agent.h"
#include "identity_tool_output_win.h"
#include "user_agent_layout.h"

namespace {

const std::wstring kVersionSuffix = L"*" + std::wstring(kClientVersion);

// A field holds only what the sanitizer lets out: it is its own sanitised form, and
// none of the layout's separators.
void ExpectCleanField(const std::wstring& field, const char* which)
{
    EXPECT_FALSE(field.empty()) << which;
    EXPECT_EQ(SanitizeUserAgentField(field), field) << which;
    EXPECT_EQ(field.find_first_of(L";/()*"), std::wstring::npos) << which;
}

TEST(IdentityToolTest, FirstLineIsTheUserAgentAndTheLinesBelowAgreeWithIt)
{
    const testing_tool::ToolOutput output = testing_tool::RunIdentityTool();
    ASSERT_TRUE(output.started) << "cannot start " << LUMORA_IDENTITY_TOOL;
    EXPECT_EQ(output.exitCode, 0u);
    EXPECT_TRUE(output.linesEndInCrLf);
    ASSERT_EQ(output.lines.size(), 6u);

    // Prefix, four fields, ";Lumora)", the 9-character token, "*2026.5.11" and nothing more.
    const std::wstring& userAgent = output.lines[0];
    ASSERT_TRUE(userAgent.ends_with(kVersionSuffix));
    ASSERT_GE(userAgent.size(), kVersionSuffix.size() + 9);
    const std::wstring token = userAgent.substr(userAgent.size() - kVersionSuffix.size() - 9, 9);
    for (const wchar_t unit : token) {
        EXPECT_TRUE(IsAsciiLetterOrDigit(unit)) << "token unit " << static_cast<int>(unit);
    }
    const std::optional<testing_user_agent::UserAgentFields> fields = testing_user_agent::SplitUserAgent(userAgent);
    ASSERT_TRUE(fields.has_value());
    ExpectCleanField(fields->os, "OS field");
    ExpectCleanField(fields->processor, "processor field");
    ExpectCleanField(fields->memory, "memory field");
    ExpectCleanField(fields->model, "model field");

    // The labelled lines, in their order, each the value behind its field.
    const std::array<std::wstring_view, 5> labels
        = {L"OS label: ", L"Processor name: ", L"Normalised processor: ", L"Memory label: ", L"Machine model: "};
    std::array<std::wstring, 5> values;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        ASSERT_TRUE(output.lines[i + 1].starts_with(labels[i])) << "line " << i + 2;
        values[i] = output.lines[i + 1].substr(labels[i].size());
    }
    const auto& [osLabel, processorName, processorLabel, memoryLabel, machineModel] = values;

    EXPECT_EQ(SanitizeUserAgentField(osLabel), fields->os);
    EXPECT_EQ(NormalizeProcessorName(processorName), processorLabel);
    EXPECT_EQ(SanitizeUserAgentField(processorLabel), fields->processor);
    EXPECT_EQ(SanitizeUserAgentField(memoryLabel), fields->memory);
    EXPECT_EQ(SanitizeUserAgentField(machineModel), fields->model);
    EXPECT_EQ(userAgent, ComposeUserAgent(osLabel, processorLabel, memoryLabel, machineModel));

    // Same machine, same answers as the probes give in this process.
    EXPECT_EQ(osLabel, GetOsVersionLabel());
    EXPECT_EQ(processorName, GetProcessorName());
    EXPECT_EQ(memoryLabel, GetMemoryLabel());
    EXPECT_EQ(machineModel, GetMachineModel());
}

} // namespace
