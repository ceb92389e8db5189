// The stored window placement across runs: what closing writes and what the next
// start makes of what it finds.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <thread>

#include "maximised_default.h"
#include "placement_registry.h"
#include "shell_fixture.h"
#include "wait_until.h"

namespace {

RECT WindowRectangle(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

std::vector<BYTE> QwordBytes(std::int64_t value)
{
    std::vector<BYTE> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Every value is REG_DWORD with 4 bytes, WindowX holding the left edge's two's complement.
void ExpectStoredAsDwords(const RECT& rect)
{
    for (const wchar_t* name : kPlacementValueNames) {
        const std::optional<RegistryValue> value = ReadPlacementValue(name);
        ASSERT_TRUE(value) << "no value " << ::testing::PrintToString(std::wstring(name));
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD)) << ::testing::PrintToString(std::wstring(name));
        EXPECT_EQ(value->data.size(), 4u) << ::testing::PrintToString(std::wstring(name));
    }
    const std::optional<RECT> stored = StoredPlacement();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, rect);
}

TEST_F(ShellTest, ClosingStoresTheOuterRectangleAndTheNextStartOpensANormalWindowThere)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    ExpectMaximisedDefault(m_window);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    const RECT first = m_closedRect;
    ASSERT_NO_FATAL_FAILURE(ExpectStoredAsDwords(first));

    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    EXPECT_FALSE(IsZoomed(m_window));
    EXPECT_EQ(WindowRectangle(m_window), first);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectStoredAsDwords(first);
}

struct PresetPlacement {
    const char* name;
    std::vector<NamedPlacementValue> values;
    bool maximisedDefault;
    RECT expected; // for a normal window
};

void PrintTo(const PresetPlacement& row, std::ostream* out)
{
    *out << row.name;
}

const PresetPlacement kPresets[] = {
    {"NegativeLeftEdge",
        {{L"WindowX", REG_DWORD, DwordBytes(-8)}, {L"WindowY", REG_DWORD, DwordBytes(40)},
            {L"WindowW", REG_DWORD, DwordBytes(640)}, {L"WindowH", REG_DWORD, DwordBytes(480)}},
        false, {.left = -8, .top = 40, .right = 632, .bottom = 520}},
    {"FourByteBinaryValueAccepted",
        {{L"WindowX", REG_DWORD, DwordBytes(100)}, {L"WindowY", REG_DWORD, DwordBytes(60)},
            {L"WindowW", REG_BINARY, DwordBytes(500)}, {L"WindowH", REG_DWORD, DwordBytes(400)}},
        false, {.left = 100, .top = 60, .right = 600, .bottom = 460}},
    {"ThreeOfFourValues",
        {{L"WindowX", REG_DWORD, DwordBytes(100)}, {L"WindowY", REG_DWORD, DwordBytes(60)},
            {L"WindowW", REG_DWORD, DwordBytes(500)}},
        true, {}},
    {"EightByteValue",
        {{L"WindowX", REG_DWORD, DwordBytes(100)}, {L"WindowY", REG_DWORD, DwordBytes(60)},
            {L"WindowW", REG_DWORD, DwordBytes(500)}, {L"WindowH", REG_QWORD, QwordBytes(400)}},
        true, {}},
};

class PresetPlacementTest : public ShellTest, public ::testing::WithParamInterface<PresetPlacement> {};

TEST_P(PresetPlacementTest, StartUsesTheStoredRectangleOrTheMaximisedDefaultAndCloseRewritesAllFour)
{
    const PresetPlacement& preset = GetParam();
    for (const NamedPlacementValue& value : preset.values) {
        ASSERT_TRUE(WritePlacementValue(value.name, value.type, value.data));
    }

    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    if (preset.maximisedDefault) {
        ExpectMaximisedDefault(m_window);
    } else {
        EXPECT_FALSE(IsZoomed(m_window));
        EXPECT_EQ(WindowRectangle(m_window), preset.expected);
    }
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectStoredAsDwords(m_closedRect);
    if (!preset.maximisedDefault) {
        EXPECT_EQ(m_closedRect, preset.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Registry, PresetPlacementTest, ::testing::ValuesIn(kPresets),
    [](const auto& info) { return std::string(info.param.name); });

struct StoredRectangle {
    const char* name;
    // x, y, width and height as stored, placed relative to the work area.
    WindowPlacementValues (*values)(const RECT& screen);
    bool usedAsRead; // otherwise the maximised default
};

void PrintTo(const StoredRectangle& row, std::ostream* out)
{
    *out << row.name;
}

const StoredRectangle kStoredRectangles[] = {
    {"OffEveryScreen",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.right + 3000, .y = s.bottom + 2000, .width = 640, .height = 480};
        },
        false},
    {"LeftEdgeAtTheLargestCoordinate",
        [](const RECT& s) { return WindowPlacementValues{.x = INT_MAX, .y = s.top, .width = 640, .height = 480}; },
        false},
    {"ZeroWidth",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.left + 100, .y = s.top + 60, .width = 0, .height = 400};
        },
        false},
    {"ZeroHeight",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.left + 100, .y = s.top + 60, .width = 500, .height = 0};
        },
        false},
    {"NegativeWidth",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.left + 700, .y = s.top + 60, .width = -500, .height = 400};
        },
        false},
    {"NegativeHeight",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.left + 100, .y = s.top + 460, .width = 500, .height = -400};
        },
        false},
    {"MaximisedOnAScreenToTheRightThatIsGone",
        [](const RECT& s) {
            return WindowPlacementValues{
                .x = s.right - 4, .y = s.top - 4, .width = s.right - s.left + 8, .height = s.bottom - s.top + 8};
        },
        false},
    {"ThirtyOneSquareInTheBottomRightCorner",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.right - 31, .y = s.bottom - 31, .width = 800, .height = 600};
        },
        false},
    {"ThirtyTwoSquareInTheBottomRightCorner",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.right - 32, .y = s.bottom - 32, .width = 800, .height = 600};
        },
        true},
    {"OverTheRightAndBottomEdges",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.right - 200, .y = s.bottom - 150, .width = 640, .height = 480};
        },
        true},
    {"OverTheLeftAndTopEdges",
        [](const RECT& s) {
            return WindowPlacementValues{.x = s.left - 300, .y = s.top - 200, .width = 640, .height = 480};
        },
        true},
};

class StoredRectangleTest : public ShellTest, public ::testing::WithParamInterface<StoredRectangle> {};

TEST_P(StoredRectangleTest, UsedAsReadWhere32By32OfItAreOnAScreenElseTheMaximisedDefaultAndKeptUntilClosing)
{
    const StoredRectangle& row = GetParam();
    if (GetSystemMetrics(SM_CMONITORS) != 1) {
        GTEST_SKIP() << "the table is laid out for exactly one monitor";
    }
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const WindowPlacementValues stored = row.values(monitor.rcWork);
    ASSERT_TRUE(StorePlacementValues(stored));

    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    if (row.usedAsRead) {
        EXPECT_FALSE(IsZoomed(m_window));
        EXPECT_EQ(
            WindowRectangle(m_window), (RECT{stored.x, stored.y, stored.x + stored.width, stored.y + stored.height}));
    } else {
        ExpectMaximisedDefault(m_window);
    }
    EXPECT_EQ(StoredPlacementValues(), stored) << "rewritten before closing";

    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ExpectStoredAsDwords(m_closedRect);
}

INSTANTIATE_TEST_SUITE_P(Screen, StoredRectangleTest, ::testing::ValuesIn(kStoredRectangles),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, ClosingWhileMinimisedStoresTheRectangleTheWindowWouldBeRestoredTo)
{
    const RECT normal{120, 80, 760, 560};
    ASSERT_TRUE(StorePlacement(normal));
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    ASSERT_EQ(WindowRectangle(m_window), normal);

    ShowWindow(m_window, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([this] { return IsIconic(m_window) != FALSE; }, kCaptionTimeout))
        << "the window did not minimise";
    // The system parks a minimised window off-screen; that is not what is kept.
    EXPECT_NE(WindowRectangle(m_window), normal);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
    ASSERT_NO_FATAL_FAILURE(ExpectStoredAsDwords(normal));

    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitForCaption(kSiteTitle));
    EXPECT_FALSE(IsIconic(m_window));
    EXPECT_FALSE(IsZoomed(m_window));
    EXPECT_EQ(WindowRectangle(m_window), normal);
    ASSERT_TRUE(CloseAndExpectExitCodeZero());
}

} // namespace
