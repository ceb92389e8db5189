// The Win32 strings: whole values past any first buffer, from each answer the system's
// calls give when a buffer is short, and what is absent.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scoped_variable.h"
#include "text/win32_strings.h"

namespace {

constexpr wchar_t kVariable[] = L"LUMORA_WIN32_STRINGS_TEST";

// How a call answers a buffer too short for its text.
enum class Short {
    kNeededCapacity, // GetEnvironmentVariableW, GetCurrentDirectoryW, SearchPathW
    kCapacity, // GetModuleFileNameW
    kCutLength, // GetWindowTextW
};

// A call with one text to write, answering as the row says; counts its calls.
struct FakeCall {
    std::wstring text;
    Short shortAnswer;
    int calls = 0;

    std::size_t operator()(wchar_t* buffer, std::size_t capacity)
    {
        ++calls;
        const std::size_t written = std::min(text.size(), capacity - 1);
        text.copy(buffer, written);
        buffer[written] = L'\0';
        if (text.size() < capacity) {
            return text.size();
        }
        switch (shortAnswer) {
        case Short::kNeededCapacity:
            return text.size() + 1;
        case Short::kCapacity:
            return capacity;
        case Short::kCutLength:
            return written;
        }
        return 0;
    }
};

struct GrowingRow {
    const char* name;
    std::size_t length;
    std::size_t firstCapacity;
    Short shortAnswer;
};

TEST(TextFromGrowingBuffer, ReadsTheWholeTextWhateverTheCallAnswersWhenShort)
{
    const GrowingRow rows[] = {
        {.name = "empty", .length = 0, .firstCapacity = 2, .shortAnswer = Short::kNeededCapacity},
        {.name = "fits at once", .length = 5, .firstCapacity = 260, .shortAnswer = Short::kCapacity},
        {.name = "one unit short of the buffer", .length = 259, .firstCapacity = 260, .shortAnswer = Short::kCutLength},
        {.name = "exactly the buffer", .length = 260, .firstCapacity = 260, .shortAnswer = Short::kCapacity},
        {.name = "needed capacity", .length = 1000, .firstCapacity = 260, .shortAnswer = Short::kNeededCapacity},
        {.name = "capacity", .length = 1000, .firstCapacity = 260, .shortAnswer = Short::kCapacity},
        {.name = "cut length", .length = 1000, .firstCapacity = 260, .shortAnswer = Short::kCutLength},
        {.name = "far past any path", .length = 100'000, .firstCapacity = 2, .shortAnswer = Short::kCapacity},
        {.name = "first capacity below two", .length = 3, .firstCapacity = 0, .shortAnswer = Short::kCutLength},
    };
    for (const GrowingRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::wstring text;
        for (std::size_t i = 0; i < row.length; ++i) {
            text += static_cast<wchar_t>(L'a' + i % 26);
        }
        FakeCall call{.text = text, .shortAnswer = row.shortAnswer};
        EXPECT_EQ(
            TextFromGrowingBuffer(
                [&call](wchar_t* buffer, std::size_t capacity) { return call(buffer, capacity); }, row.firstCapacity),
            text);
        // The buffer at least doubles each time.
        EXPECT_LE(call.calls, 20);
    }
}

struct SystemCallRow {
    const char* name;
    std::size_t (*call)(wchar_t* buffer, std::size_t capacity);
};

// The system's own calls, from a first buffer of each size up to past the text: the text
// comes out as one large buffer reads it.
TEST(TextFromGrowingBuffer, ReadsTheSystemsCallsFromAnyFirstCapacity)
{
    const ScopedVariable variable(kVariable, L"C:\\some folder\\\x00E9t\x00E9");
    const SystemCallRow rows[] = {
        {"GetEnvironmentVariableW",
            [](wchar_t* buffer, std::size_t capacity) -> std::size_t {
                return GetEnvironmentVariableW(kVariable, buffer, static_cast<DWORD>(capacity));
            }},
        {"GetModuleFileNameW",
            [](wchar_t* buffer, std::size_t capacity) -> std::size_t {
                return GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(capacity));
            }},
        {"GetCurrentDirectoryW",
            [](wchar_t* buffer, std::size_t capacity) -> std::size_t {
                return GetCurrentDirectoryW(static_cast<DWORD>(capacity), buffer);
            }},
        {"SearchPathW",
            [](wchar_t* buffer, std::size_t capacity) -> std::size_t {
                return SearchPathW(nullptr, L"kernel32.dll", nullptr, static_cast<DWORD>(capacity), buffer, nullptr);
            }},
    };
    for (const SystemCallRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::wstring whole(32768, L'\xBDBD');
        whole.resize(row.call(whole.data(), whole.size()));
        ASSERT_FALSE(whole.empty());
        for (std::size_t first = 2; first <= whole.size() + 2; ++first) {
            ASSERT_EQ(TextFromGrowingBuffer(row.call, first), whole) << "first capacity " << first;
        }
    }
}

TEST(EnvironmentVariable, ReadsTheWholeValue)
{
    // Beyond any path: the environment's own limit is 32767 units.
    std::wstring longValue(32000, L'x');
    longValue.front() = L'\x4E2D';
    longValue.back() = L'\xD83D';
    longValue += L'\xDE00';
    const std::wstring_view values[] = {L"1", L"C:\\Program Files\\Lumora", longValue};
    for (std::wstring_view value : values) {
        SCOPED_TRACE(value.size());
        const ScopedVariable variable(kVariable, std::wstring(value).c_str());
        EXPECT_EQ(EnvironmentVariable(kVariable), value);
    }
}

TEST(EnvironmentVariable, IsAbsentWhenNotSetOrEmpty)
{
    SetEnvironmentVariableW(kVariable, nullptr);
    EXPECT_EQ(EnvironmentVariable(kVariable), std::nullopt);
    const ScopedVariable empty(kVariable, L"");
    EXPECT_EQ(EnvironmentVariable(kVariable), std::nullopt);
}

TEST(DefinedEnvironmentVariable, TellsAnEmptyValueFromNone)
{
    SetEnvironmentVariableW(kVariable, nullptr);
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    EXPECT_EQ(DefinedEnvironmentVariable(kVariable), std::nullopt);
    {
        const ScopedVariable empty(kVariable, L"");
        // A stale error of an earlier call does not make it absent.
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        EXPECT_EQ(DefinedEnvironmentVariable(kVariable), std::wstring());
    }
    const std::wstring longValue(32000, L'y');
    const ScopedVariable variable(kVariable, longValue.c_str());
    EXPECT_EQ(DefinedEnvironmentVariable(kVariable), longValue);
}

TEST(ModulePath, NamesTheProgramsFile)
{
    const std::wstring path = ModulePath();
    ASSERT_GT(path.size(), 3u);
    EXPECT_EQ(path.substr(1, 2), L":\\") << "not a full path";
    EXPECT_TRUE(path.ends_with(L"\\text_win_tests.exe"));
    const DWORD attributes = GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(ModulePath, NamesALoadedLibrarysFile)
{
    const std::wstring path = ModulePath(GetModuleHandleW(L"kernel32.dll"));
    ASSERT_GT(path.size(), 13u);
    EXPECT_EQ(CompareStringOrdinal(path.c_str() + path.size() - 13, 13, L"\\kernel32.dll", 13, TRUE), CSTR_EQUAL)
        << path;
}

TEST(ModulePath, IsEmptyForAModuleNotLoaded)
{
    // An address inside no module: the call fails.
    EXPECT_EQ(ModulePath(reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x10))), L"");
}

} // namespace
