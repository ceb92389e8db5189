#include "app/window_placement.h"

#include <gtest/gtest.h>

#include <climits>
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
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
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
            WindowPlacement{10, 20, 800, 600}},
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
            WindowPlacement{10, 20, 800, 600}},
        StoredCase{"TwoByteBinary",
            {Dword(L"WindowX", 10), Dword(L"WindowY", 20), Dword(L"WindowW", 800),
                {L"WindowH", REG_BINARY, {0x58, 0x02}}},
            std::nullopt},
        StoredCase{"EmptyBinary",
            {{L"WindowX", REG_BINARY, {}}, Dword(L"WindowY", 20), Dword(L"WindowW", 800), Dword(L"WindowH", 600)},
            std::nullopt},
        StoredCase{"NegativeLeftEdge",
            {Dword(L"WindowX", 0xFFFFFFF8u), Dword(L"WindowY", 20), Dword(L"WindowW", 800), Dword(L"WindowH", 600)},
            WindowPlacement{-8, 20, 800, 600}},
        StoredCase{"ZeroAndNegativeSizes",
            {Dword(L"WindowX", 10), Dword(L"WindowY", 20), Dword(L"WindowW", 0), Dword(L"WindowH", 0xFFFFFFFBu)},
            WindowPlacement{10, 20, 0, -5}},
        StoredCase{"ExtremesUnclamped",
            {Dword(L"WindowX", 0x80000000u), Dword(L"WindowY", 0x7FFFFFFFu), Dword(L"WindowW", 50000),
                Dword(L"WindowH", 1)},
            WindowPlacement{INT_MIN, INT_MAX, 50000, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// What SaveWindowPlacement left in the key: four REG_DWORD values of four bytes.
std::optional<WindowPlacement> StoredWindowPlacement()
{
    const std::optional<WindowPlacementValues> values = StoredPlacementValues();
    if (!values) {
        return std::nullopt;
    }
    return WindowPlacement{values->x, values->y, values->width, values->height};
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
    ASSERT_EQ(PlacementOf(rect), (WindowPlacement{-8, 30, 500, 400}));

    SaveWindowPlacement(window.get());

    EXPECT_EQ(StoredWindowPlacement(), (WindowPlacement{-8, 30, 500, 400}));
    const auto left = ReadPlacementValue(L"WindowX");
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->data, DwordBytes(0xFFFFFFF8u));
    EXPECT_EQ(LoadWindowPlacement(), (WindowPlacement{-8, 30, 500, 400}));
}

TEST_F(SavedWindow, MaximisedWindowStoresItsMaximisedRectangle)
{
    ShowWindow(window.get(), SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(window.get()));
    RECT maximised{};
    ASSERT_TRUE(GetWindowRect(window.get(), &maximised));
    ASSERT_NE(PlacementOf(maximised), (WindowPlacement{-8, 30, 500, 400}));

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
    ASSERT_NE(PlacementOf(parked), (WindowPlacement{-8, 30, 500, 400}));

    SaveWindowPlacement(window.get());

    EXPECT_EQ(StoredWindowPlacement(), (WindowPlacement{-8, 30, 500, 400}));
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

    EXPECT_EQ(StoredWindowPlacement(), (WindowPlacement{1, 2, 3, 4}));
}

TEST_F(PlacementStore, KeyIsCreatedByTheFirstWrite)
{
    const wil::unique_hwnd window = CreateTestWindow(100, 120, 320, 240);
    ASSERT_NE(window.get(), nullptr) << "creating a window needs a display (Xvfb under Wine)";
    ASSERT_FALSE(PlacementKeyExists());

    SaveWindowPlacement(window.get());

    EXPECT_TRUE(PlacementKeyExists());
    EXPECT_EQ(LoadWindowPlacement(), (WindowPlacement{100, 120, 320, 240}));
}

} // namespace
