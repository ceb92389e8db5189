#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <future>
#include <string>
#include <vector>

#include "placement_registry.h"
#include "test_window.h"

void PrintTo(const WindowPlacement& p, std::ostream* out)
{
    *out << "{" << p.x << ", " << p.y << ", " << p.width << ", " << p.height << "}";
}

namespace {

WindowPlacement PlacementOf(const RECT& rect)
{
    return {.x = rect.left, .y = rect.top, .width = rect.right - rect.left, .height = rect.bottom - rect.top};
}

class PlacementStore : public ::testing::Test {
protected:
    void SetUp() override { DeletePlacementKey(); }
};

TEST_F(PlacementStore, NoKeyMeansNoPlacement)
{
    EXPECT_FALSE(LoadWindowPlacement().has_value());
}

struct StoredCase {
    const char* name;
    std::vector<NamedPlacementValue> values;
    std::optional<WindowPlacement> expected;
};

class StoredValues : public PlacementStore, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValues, ReadAsAllFourOrNothing)
{
    for (const NamedPlacementValue& value : GetParam().values) {
        WritePlacementValue(value.name, value.type, value.data);
    }
    EXPECT_EQ(LoadWindowPlacement(), GetParam().expected);
}

NamedPlacementValue Dword(const wchar_t* name, std::uint32_t value)
{
    return {name, REG_DWORD, DwordBytes(value)};
}

INSTANTIATE_TEST_SUITE_P(Registry, StoredValues,
    ::testing::Values(
        StoredCase{"AllFour",
            {Dword(L"WindowX", 10), Dword(L"WindowY", 20), Dword(L"WindowW", 800), Dword(L"WindowH", 600)},
            WindowPlacement{.x = 10, .y = 20, .width = 800, .height = 600}},
        StoredCase{
            "HeightMissing", {Dword(L"WindowX", 10), Dword(L"WindowY", 20), Dword(L"WindowW", 800)}, std::nullopt},
        StoredCase{
            "LeftEdgeMissing", {Dword(L"WindowY", 20), Dword(L"WindowW", 800), Dword(L"WindowH", 600)}, std::nullopt},
        StoredCase{"EightByteQword",
            {Dword(L"WindowX", 10), {L"WindowY", REG_QWORD, {20, 0, 0, 0, 0, 0, 0, 0}}, Dword(L"WindowW", 800),
                Dword(L"WindowH", 600)},
            std::nullopt},
        StoredCase{"FourByteBinaryAccepted",
            {Dword(L"WindowX", 10), Dword(L"WindowY", 20), {L"WindowW", REG_BINARY, {0x20, 0x03, 0, 0}},
                Dword(L"WindowH", 600)},
            WindowPlacement{.x = 10, .y = 20, .width = 800, .height = 600}},
        StoredCase{"TwoByteBinary",
            {Dword(L"WindowX", 10), Dword(L"WindowY", 20), Dword(L"WindowW", 800),
                {L"WindowH", REG_BINARY, {0x58, 0x02}}},
            std::nullopt},
        StoredCase{"EmptyBinary",
            {{L"WindowX", REG_BINARY, {}}, Dword(L"WindowY", 20), Dword(L"WindowW", 800), Dword(L"WindowH", 600)},
            std::nullopt},
        StoredCase{"NegativeLeftEdge",
            {Dword(L"WindowX", 0xFFFFFFF8u), Dword(L"WindowY", 20), Dword(L"WindowW", 800), Dword(L"WindowH", 600)},
            WindowPlacement{.x = -8, .y = 20, .width = 800, .height = 600}},
        StoredCase{"ZeroAndNegativeSizes",
            {Dword(L"WindowX", 10), Dword(L"WindowY", 20), Dword(L"WindowW", 0), Dword(L"WindowH", 0xFFFFFFFBu)},
            WindowPlacement{.x = 10, .y = 20, .width = 0, .height = -5}},
        StoredCase{"ExtremesUnclamped",
            {Dword(L"WindowX", 0x80000000u), Dword(L"WindowY", 0x7FFFFFFFu), Dword(L"WindowW", 50000),
                Dword(L"WindowH", 1)},
            WindowPlacement{.x = INT_MIN, .y = INT_MAX, .width = 50000, .height = 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// What SaveWindowPlacement left in the key: four REG_DWORD values of four bytes.
std::optional<WindowPlacement> StoredWindowPlacement()
{
    const std::optional<WindowPlacementValues> values = StoredPlacementValues();
    if (!values) {
        return std::nullopt;
    }
    return WindowPlacement{.x = values->x, .y = values->y, .width = values->width, .height = values->height};
}

class SavedWindow : public PlacementStore {
protected:
    void SetUp() override
    {
        PlacementStore::SetUp();
        ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    }

    wil::unique_hwnd window = CreateTestWindow(-8, 30, 500, 400);
};

TEST_F(SavedWindow, NormalWindowStoresItsOuterRectangle)
{
    ShowWindow(window.get(), SW_SHOWNORMAL);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window.get(), &rect));
    ASSERT_EQ(PlacementOf(rect), (WindowPlacement{.x = -8, .y = 30, .width = 500, .height = 400}));

    SaveWindowPlacement(window.get());

    EXPECT_EQ(StoredWindowPlacement(), (WindowPlacement{.x = -8, .y = 30, .width = 500, .height = 400}));
    const auto left = ReadPlacementValue(L"WindowX");
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->data, DwordBytes(0xFFFFFFF8u));
    EXPECT_EQ(LoadWindowPlacement(), (WindowPlacement{.x = -8, .y = 30, .width = 500, .height = 400}));
}

TEST_F(SavedWindow, MaximisedWindowStoresItsMaximisedRectangle)
{
    ShowWindow(window.get(), SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(window.get()));
    RECT maximised{};
    ASSERT_TRUE(GetWindowRect(window.get(), &maximised));
    ASSERT_NE(PlacementOf(maximised), (WindowPlacement{.x = -8, .y = 30, .width = 500, .height = 400}));

    SaveWindowPlacement(window.get());

    EXPECT_EQ(StoredWindowPlacement(), PlacementOf(maximised));
}

TEST_F(SavedWindow, MinimisedWindowStoresTheRectangleItReturnsTo)
{
    ShowWindow(window.get(), SW_SHOWNORMAL);
    ShowWindow(window.get(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window.get()));
    RECT parked{};
    ASSERT_TRUE(GetWindowRect(window.get(), &parked));
    ASSERT_NE(PlacementOf(parked), (WindowPlacement{.x = -8, .y = 30, .width = 500, .height = 400}));

    SaveWindowPlacement(window.get());

    EXPECT_EQ(StoredWindowPlacement(), (WindowPlacement{.x = -8, .y = 30, .width = 500, .height = 400}));
    ShowWindow(window.get(), SW_RESTORE);
    RECT restored{};
    ASSERT_TRUE(GetWindowRect(window.get(), &restored));
    EXPECT_EQ(StoredWindowPlacement(), PlacementOf(restored));
}

TEST_F(PlacementStore, WindowWithoutRectangleWritesNothing)
{
    WritePlacementDword(L"WindowX", 1);
    WritePlacementDword(L"WindowY", 2);
    WritePlacementDword(L"WindowW", 3);
    WritePlacementDword(L"WindowH", 4);

    HWND stale = nullptr;
    {
        const wil::unique_hwnd gone = CreateTestWindow(0, 0, 100, 100);
        stale = gone.get();
    }
    ASSERT_FALSE(IsWindow(stale));

    SaveWindowPlacement(stale);

    EXPECT_EQ(StoredWindowPlacement(), (WindowPlacement{.x = 1, .y = 2, .width = 3, .height = 4}));
}

TEST_F(PlacementStore, KeyIsCreatedByTheFirstWrite)
{
    const wil::unique_hwnd window = CreateTestWindow(100, 120, 320, 240);
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    ASSERT_FALSE(PlacementKeyExists());

    SaveWindowPlacement(window.get());

    EXPECT_TRUE(PlacementKeyExists());
    EXPECT_EQ(LoadWindowPlacement(), (WindowPlacement{.x = 100, .y = 120, .width = 320, .height = 240}));
}

// Another shell in the middle of its save: the placement's lock held, two of its four
// values written. A save or a read that comes meanwhile waits for the other's last write
// and never mixes its values with the other's.
struct DuringAnotherSaveCase {
    const char* name;
    bool save; // this one saves its window; else it reads
};

void PrintTo(const DuringAnotherSaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class DuringAnotherSave : public PlacementStore, public ::testing::WithParamInterface<DuringAnotherSaveCase> {};

TEST_P(DuringAnotherSave, WaitsForItsLastWrite)
{
    const WindowPlacement before{.x = 1, .y = 2, .width = 300, .height = 400};
    const WindowPlacement other{.x = 11, .y = 12, .width = 310, .height = 410};
    const WindowPlacement ours{.x = 100, .y = 120, .width = 320, .height = 240};
    const wil::unique_hwnd window = CreateTestWindow(ours.x, ours.y, ours.width, ours.height);
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    ASSERT_TRUE(StorePlacementValues({before.x, before.y, before.width, before.height}));

    const wil::unique_handle lock(CreateMutexW(nullptr, FALSE, kPlacementLockName));
    ASSERT_TRUE(lock);
    ASSERT_EQ(WaitForSingleObject(lock.get(), 0), WAIT_OBJECT_0);
    ASSERT_TRUE(WritePlacementDword(L"WindowX", other.x));
    ASSERT_TRUE(WritePlacementDword(L"WindowY", other.y));
    std::future<std::optional<WindowPlacement>> meanwhile
        = std::async(std::launch::async, [save = GetParam().save, window = window.get()] {
              if (save) {
                  SaveWindowPlacement(window);
                  return std::optional<WindowPlacement>();
              }
              return LoadWindowPlacement();
          });
    // Time for a save or read that does not wait to end within the other's; one that
    // waits gives the same result however long this is.
    meanwhile.wait_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(WritePlacementDword(L"WindowW", other.width));
    ASSERT_TRUE(WritePlacementDword(L"WindowH", other.height));
    ASSERT_TRUE(ReleaseMutex(lock.get()));
    const std::optional<WindowPlacement> read = meanwhile.get();

    const std::optional<WindowPlacementValues> stored = StoredPlacementValues();
    ASSERT_TRUE(stored);
    if (GetParam().save) {
        EXPECT_EQ(*stored, (WindowPlacementValues{ours.x, ours.y, ours.width, ours.height}));
    } else {
        EXPECT_EQ(read, other);
    }
}

INSTANTIATE_TEST_SUITE_P(Lock, DuringAnotherSave,
    ::testing::Values(DuringAnotherSaveCase{"Save", true}, DuringAnotherSaveCase{"Read", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The work area of the one monitor the table is laid out for.
std::optional<RECT> OnlyWorkArea()
{
    if (GetSystemMetrics(SM_CMONITORS) != 1) {
        return std::nullopt;
    }
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) {
        return std::nullopt;
    }
    return info.rcWork;
}

struct PlacementCase {
    const char* name;
    // The stored placement, placed relative to the work area.
    WindowPlacement (*stored)(const RECT& area);
    bool kept;
};

void PrintTo(const PlacementCase& row, std::ostream* out)
{
    *out << row.name;
}

// A 640 x 480 window of which exactly `width` x `height` lie inside the work area, over
// one of its edges, 100 pixels in from the edges beside it.
enum class Edge { kLeft, kTop, kRight, kBottom };
template <Edge edge, int width, int height>
WindowPlacement OverTheEdge(const RECT& a)
{
    switch (edge) {
    case Edge::kLeft:
        return WindowPlacement{.x = a.left - 640 + width, .y = a.top + 100, .width = 640, .height = height};
    case Edge::kTop:
        return WindowPlacement{.x = a.left + 100, .y = a.top - 480 + height, .width = width, .height = 480};
    case Edge::kRight:
        return WindowPlacement{.x = a.right - width, .y = a.top + 100, .width = 640, .height = height};
    case Edge::kBottom:
        break;
    }
    return WindowPlacement{.x = a.left + 100, .y = a.bottom - height, .width = width, .height = 480};
}

const PlacementCase kPlacements[] = {
    {"InsideTheScreen",
        [](const RECT& a) { return WindowPlacement{.x = a.left + 10, .y = a.top + 10, .width = 400, .height = 300}; },
        true},
    {"OverTheRightAndBottomEdges",
        [](const RECT& a) {
            return WindowPlacement{.x = a.right - 100, .y = a.bottom - 50, .width = 640, .height = 480};
        },
        true},
    {"OverTheLeftAndTopEdges",
        [](const RECT& a) { return WindowPlacement{.x = a.left - 600, .y = a.top - 400, .width = 640, .height = 480}; },
        true},
    {"TheScreensOwnMaximisedRectangle",
        [](const RECT& a) {
            return WindowPlacement{
                .x = a.left - 4, .y = a.top - 4, .width = a.right - a.left + 8, .height = a.bottom - a.top + 8};
        },
        true},
    {"MaximisedOnAScreenToTheRightThatIsGone",
        [](const RECT& a) {
            return WindowPlacement{
                .x = a.right - 4, .y = a.top - 4, .width = a.right - a.left + 8, .height = a.bottom - a.top + 8};
        },
        false},
    {"OnePixelInTheBottomRightCorner",
        [](const RECT& a) { return WindowPlacement{.x = a.right - 1, .y = a.bottom - 1, .width = 800, .height = 600}; },
        false},
    {"ThirtyOneSquareOverTheLeftEdge", OverTheEdge<Edge::kLeft, 31, 31>, false},
    {"ThirtyTwoSquareOverTheLeftEdge", OverTheEdge<Edge::kLeft, 32, 32>, true},
    {"ThirtyOneSquareOverTheTopEdge", OverTheEdge<Edge::kTop, 31, 31>, false},
    {"ThirtyTwoSquareOverTheTopEdge", OverTheEdge<Edge::kTop, 32, 32>, true},
    {"ThirtyOneSquareOverTheRightEdge", OverTheEdge<Edge::kRight, 31, 31>, false},
    {"ThirtyTwoSquareOverTheRightEdge", OverTheEdge<Edge::kRight, 32, 32>, true},
    {"ThirtyOneSquareOverTheBottomEdge", OverTheEdge<Edge::kBottom, 31, 31>, false},
    {"ThirtyTwoSquareOverTheBottomEdge", OverTheEdge<Edge::kBottom, 32, 32>, true},
    {"ThirtyTwoWideButThirtyOneHighOverTheRightEdge", OverTheEdge<Edge::kRight, 32, 31>, false},
    {"ThirtyOneWideButThirtyTwoHighOverTheBottomEdge", OverTheEdge<Edge::kBottom, 31, 32>, false},
    {"LargerThanTheScreen",
        [](const RECT& a) {
            return WindowPlacement{.x = a.left - 5000, .y = a.top - 5000, .width = 20000, .height = 20000};
        },
        true},
    {"WidthReachingPastTheLargestCoordinate",
        [](const RECT& a) {
            return WindowPlacement{.x = a.left + 10, .y = a.top + 10, .width = INT_MAX, .height = 300};
        },
        true},
    {"JustRightOfTheScreen",
        [](const RECT& a) { return WindowPlacement{.x = a.right, .y = a.top, .width = 640, .height = 480}; }, false},
    {"EndingAtTheLeftEdge",
        [](const RECT& a) { return WindowPlacement{.x = a.left - 640, .y = a.top, .width = 640, .height = 480}; },
        false},
    {"JustBelowTheScreen",
        [](const RECT& a) { return WindowPlacement{.x = a.left, .y = a.bottom, .width = 640, .height = 480}; }, false},
    {"FarOffEveryScreen",
        [](const RECT& a) {
            return WindowPlacement{.x = a.right + 3000, .y = a.bottom + 2000, .width = 640, .height = 480};
        },
        false},
    {"LeftEdgeAtTheLargestCoordinate",
        [](const RECT& a) { return WindowPlacement{.x = INT_MAX, .y = a.top, .width = 640, .height = 480}; }, false},
    {"TopEdgeAtTheSmallestCoordinate",
        [](const RECT& a) { return WindowPlacement{.x = a.left, .y = INT_MIN, .width = 640, .height = 480}; }, false},
    {"ZeroWidth",
        [](const RECT& a) { return WindowPlacement{.x = a.left + 10, .y = a.top + 10, .width = 0, .height = 300}; },
        false},
    {"ZeroHeight",
        [](const RECT& a) { return WindowPlacement{.x = a.left + 10, .y = a.top + 10, .width = 400, .height = 0}; },
        false},
    {"NegativeWidth",
        [](const RECT& a) { return WindowPlacement{.x = a.left + 500, .y = a.top + 10, .width = -400, .height = 300}; },
        false},
    {"NegativeHeight",
        [](const RECT& a) { return WindowPlacement{.x = a.left + 10, .y = a.top + 400, .width = 400, .height = -300}; },
        false},
    {"SmallestWidth",
        [](const RECT& a) {
            return WindowPlacement{.x = a.left + 10, .y = a.top + 10, .width = INT_MIN, .height = 300};
        },
        false},
};

class PlacementOnAMonitorCase : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementOnAMonitorCase, KeepsExactlyWhatAWorkAreaShowsAtLeast32By32OfAndDropsTheRest)
{
    const PlacementCase& row = GetParam();
    ASSERT_GT(GetSystemMetrics(SM_CMONITORS), 0) << "no screen: the tests need a display (Xvfb under Wine)";
    const std::optional<RECT> area = OnlyWorkArea();
    if (!area) {
        GTEST_SKIP() << "the table is laid out for exactly one monitor";
    }
    const WindowPlacement stored = row.stored(*area);

    const std::optional<WindowPlacement> used = PlacementOnAMonitor(stored);

    if (row.kept) {
        EXPECT_EQ(used, std::optional<WindowPlacement>{stored});
    } else {
        EXPECT_EQ(used, std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Rectangles, PlacementOnAMonitorCase, ::testing::ValuesIn(kPlacements),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlacementOnAMonitorTest, NothingStoredStaysNothing)
{
    EXPECT_EQ(PlacementOnAMonitor(std::nullopt), std::nullopt);
}

} // namespace
