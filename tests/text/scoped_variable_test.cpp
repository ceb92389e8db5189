// The tests' scoped environment variable: the value it sets holds for the scope, and
// whatever was there before, a value or none, comes back after.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scoped_variable.h"
#include "text/win32_strings.h"

namespace {

constexpr wchar_t kVariable[] = L"LUMORA_SCOPED_VARIABLE_TEST";

TEST(ScopedVariable, SetsForItsScopeAndPutsTheOldValueBack)
{
    const struct {
        const wchar_t* before; // null: not set
        const wchar_t* during; // null: removed
    } cases[] = {
        {nullptr, L"new"},
        {L"old", L"new"},
        {L"old", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SetEnvironmentVariableW(kVariable, c.before);
        {
            const ScopedVariable variable(kVariable, c.during);
            EXPECT_EQ(EnvironmentVariable(kVariable),
                c.during ? std::optional<std::wstring>(c.during) : std::optional<std::wstring>());
        }
        EXPECT_EQ(EnvironmentVariable(kVariable),
            c.before ? std::optional<std::wstring>(c.before) : std::optional<std::wstring>());
    }
    SetEnvironmentVariableW(kVariable, nullptr);
}

} // namespace
