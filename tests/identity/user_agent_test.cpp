#include "identity/user_agent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "identity/field_sanitizer.h"
#include "user_agent_layout.h"
#include "utf8_text.h"

namespace {

using testing_user_agent::SplitUserAgent;
using testing_user_agent::UserAgentFields;

// A field is "-" or begins and ends with neither blank nor hyphen and has no blank run.
bool IsWellFormedField(const std::wstring& field)
{
    if (field == L"-") {
        return true;
    }
    return !field.empty() && field.front() != L' ' && field.front() != L'-' && field.back() != L' '
        && field.back() != L'-' && field.find(L"  ") == std::wstring::npos;
}

TEST(UserAgentTest, AllProbesFailing)
{
    EXPECT_EQ(ComposeUserAgent(L"-", L"-", L"-", L"-"),
        std::wstring(L"Mozilla/5.0 (Windows -; -/-; -;Lumora)") + kClientToken + L"*2026.5.11");
}

struct CompositionCase {
    const wchar_t* os;
    const wchar_t* processor;
    const wchar_t* memory;
    const wchar_t* model;
    // Everything up to and including ";Lumora)"; the token and version follow.
    const wchar_t* expectedHead;
};

const CompositionCase kCompositionCases[] = {
    {.os = L"11",
        .processor = L"-",
        .memory = L"16GB",
        .model = L"-",
        .expectedHead = L"Mozilla/5.0 (Windows 11; -/16GB; -;Lumora)"},
    {.os = L"10",
        .processor = L"Intel i7-10750H",
        .memory = L"7.9GB",
        .model = L"Acme Inc. / Book 15",
        .expectedHead = L"Mozilla/5.0 (Windows 10; Intel i7-10750H/7 9GB; Acme Inc Book 15;Lumora)"},
    {.os = L"6",
        .processor = L"AMD Ryzen 7 5800H",
        .memory = L"10.0GB",
        .model = L"The Wine Project Wine",
        .expectedHead = L"Mozilla/5.0 (Windows 6; AMD Ryzen 7 5800H/10 0GB; The Wine Project Wine;Lumora)"},
    {.os = L"10",
        .processor = L"Intel  Celeron  N4020   @ 1.10GHz",
        .memory = L"4.0GB",
        .model = L"ASUSTeK COMPUTER INC. X515MA",
        .expectedHead = L"Mozilla/5.0 (Windows 10; Intel Celeron N4020 1 10GHz/4 0GB; ASUSTeK COMPUTER INC "
                        L"X515MA;Lumora)"},
    {.os = L"",
        .processor = L"",
        .memory = L"",
        .model = L"",
        .expectedHead = L"Mozilla/5.0 (Windows -; -/-; -;Lumora)"},
    {.os = L";",
        .processor = L"/",
        .memory = L"()",
        .model = L"*",
        .expectedHead = L"Mozilla/5.0 (Windows -; -/-; -;Lumora)"},
    {.os = L"  11  ",
        .processor = L"Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz",
        .memory = L"16GB",
        .model = L"Caf\u00E9 (Book_Pro 14)",
        .expectedHead = L"Mozilla/5.0 (Windows 11; Intel R Core TM i7-8550U CPU 1 80GHz/16GB; Caf\u00E9 Book Pro "
                        L"14;Lumora)"},
};

TEST(UserAgentTest, LaysOutTheSanitisedFields)
{
    for (const CompositionCase& row : kCompositionCases) {
        EXPECT_EQ(ComposeUserAgent(row.os, row.processor, row.memory, row.model),
            row.expectedHead + std::wstring(kClientToken) + L"*2026.5.11");
    }
}

// Real processor and firmware strings: whatever they hold, the string splits back into
// exactly the four sanitised fields, and no field holds a separator.
TEST(UserAgentTest, RealValuesNeverBreakTheLayout)
{
    const std::vector<std::wstring> processors
        = testing_text::ReadUtf8Lines(std::string(LUMORA_CORPUS_DIR) + "/cpu_names.txt");
    const std::vector<std::wstring> models
        = testing_text::ReadUtf8Lines(std::string(LUMORA_CORPUS_DIR) + "/machine_models.txt");
    ASSERT_FALSE(processors.empty());
    ASSERT_FALSE(models.empty());
    const std::wstring memoryLabels[] = {L"7.9GB", L"16GB", L"-"};
    const std::wstring osLabels[] = {L"11", L"10", L"6", L"-"};

    for (std::size_t i = 0; i < models.size(); ++i) {
        const std::wstring& processor = processors[i % processors.size()];
        const std::wstring& model = models[i];
        const std::wstring& memory = memoryLabels[i % std::size(memoryLabels)];
        const std::wstring& os = osLabels[i % std::size(osLabels)];

        const std::wstring userAgent = ComposeUserAgent(os, processor, memory, model);
        const std::optional<UserAgentFields> fields = SplitUserAgent(userAgent);
        ASSERT_TRUE(fields.has_value()) << "line " << i + 1;
        EXPECT_EQ(fields->os, SanitizeUserAgentField(os));
        EXPECT_EQ(fields->processor, SanitizeUserAgentField(processor));
        EXPECT_EQ(fields->memory, SanitizeUserAgentField(memory));
        EXPECT_EQ(fields->model, SanitizeUserAgentField(model));
        for (const std::wstring* field : {&fields->os, &fields->processor, &fields->memory, &fields->model}) {
            EXPECT_TRUE(IsWellFormedField(*field)) << "line " << i + 1;
        }
    }
}

} // namespace
