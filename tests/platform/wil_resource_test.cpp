// unique_any closes what it holds exactly once, on every way out of its scope, and
// never what it has handed on; unique_variant clears its value, whatever is in it;
// make_bstr copies.
#include <windows.h>
#include <oleauto.h>

#include <wil/resource.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "counting_unknown.h"

namespace {

// A global, because the close function is a template argument without access to the fixture.
// Entries stand in closing order, and a handle closed twice appears twice.
std::vector<int*> g_closed;

// Notes the address without reading through it, so closing has no effect beyond the list.
void CloseTracked(int* handle)
{
    g_closed.push_back(handle);
}

using unique_tracked = wil::unique_any<int*, CloseTracked>;

// SetUp empties the list before each test; a test that runs several cases must clear it between
// them itself.
class UniqueAny : public testing::Test {
protected:
    void SetUp() override { g_closed.clear(); }

    // Their addresses serve as the two distinct handles; the values are not read.
    int m_first = 1;
    int m_second = 2;
};

enum class WayOut { kEnd, kReturn, kThrow };

// The handle is closed by the owner's destructor alone: kEnd falls through both checks, kReturn
// leaves early and kThrow leaves by stack unwinding.
void HoldAndLeave(int* handle, WayOut way)
{
    const unique_tracked owner(handle);
    if (way == WayOut::kReturn) {
        return;
    }
    if (way == WayOut::kThrow) {
        throw std::runtime_error("leaving");
    }
}

TEST_F(UniqueAny, ClosesOnceOnEveryWayOutOfItsScope)
{
    const struct {
        const char* name;
        WayOut way;
    } cases[] = {{"end of scope", WayOut::kEnd}, {"early return", WayOut::kReturn}, {"exception", WayOut::kThrow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp ran once for the whole loop, so without this the second case would find two
        // entries where one is expected.
        g_closed.clear();
        try {
            HoldAndLeave(&m_first, c.way);
        } catch (const std::runtime_error&) {
            EXPECT_EQ(c.way, WayOut::kThrow);
        }
        EXPECT_EQ(g_closed, std::vector<int*>{&m_first});
    }
}

TEST_F(UniqueAny, AnEmptyOwnerClosesNothing)
{
    {
        unique_tracked empty;
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get(), nullptr);
        // Neither this reset nor the destructor after it may pass the null handle to CloseTracked.
        empty.reset();
    }
    EXPECT_TRUE(g_closed.empty());
}

TEST_F(UniqueAny, MovingHandsTheHandleOnAndClosesItOnce)
{
    {
        unique_tracked first(&m_first);
        unique_tracked second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), &m_first);
        // Checked while both owners live: the move itself closes nothing, and the single entry
        // below comes from second.
        EXPECT_TRUE(g_closed.empty());
    }
    EXPECT_EQ(g_closed, std::vector<int*>{&m_first});
}

TEST_F(UniqueAny, MoveAssignmentClosesWhatTheTargetHeld)
{
    unique_tracked target(&m_first);
    unique_tracked source(&m_second);
    target = std::move(source);
    EXPECT_EQ(g_closed, std::vector<int*>{&m_first});
    EXPECT_FALSE(source);
    EXPECT_EQ(target.get(), &m_second);

    unique_tracked& alias = target;
    // If a self-move closed the handle before taking it over, m_second would join the list here.
    target = std::move(alias);
    EXPECT_EQ(target.get(), &m_second);
    EXPECT_EQ(g_closed, std::vector<int*>{&m_first});
}

TEST_F(UniqueAny, ResetClosesTheOldHandleAndHoldsTheNewOne)
{
    unique_tracked owner(&m_first);
    // The old handle is closed and the new one is not; m_second joins the list with the reset that
    // has no argument.
    owner.reset(&m_second);
    EXPECT_EQ(g_closed, std::vector<int*>{&m_first});
    EXPECT_EQ(owner.get(), &m_second);
    owner.reset();
    EXPECT_EQ(g_closed, (std::vector<int*>{&m_first, &m_second}));
    EXPECT_FALSE(owner);
}

TEST_F(UniqueAny, ReleaseHandsTheHandleOutWithoutClosingIt)
{
    {
        unique_tracked owner(&m_first);
        // Closing is now up to the caller; here there is nothing to close, since the handle is a
        // member's address.
        EXPECT_EQ(owner.release(), &m_first);
        EXPECT_FALSE(owner);
    }
    EXPECT_TRUE(g_closed.empty());
}

TEST_F(UniqueAny, PutClosesTheHeldHandleAndOwnsWhatTheCallWrites)
{
    {
        unique_tracked owner(&m_first);
        // Closes and nulls at once, before a callee could write over the held handle. What is then
        // stored through the slot belongs to the owner and is closed at the end of the scope.
        int** const slot = owner.put();
        EXPECT_EQ(g_closed, std::vector<int*>{&m_first});
        EXPECT_EQ(*slot, nullptr);
        *slot = &m_second;
        EXPECT_EQ(owner.get(), &m_second);
    }
    EXPECT_EQ(g_closed, (std::vector<int*>{&m_first, &m_second}));
}

// The owners over real handles: after the owner, the handle is gone.
TEST(UniqueHandle, ClosesTheKernelHandle)
{
    HANDLE raw = nullptr;
    {
        const wil::unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(event);
        // A bare copy of the value, kept to ask about the handle once its owner has closed it.
        raw = event.get();
        DWORD flags = 0;
        // Shows that the handle was open, so the same query failing below is down to the owner.
        ASSERT_TRUE(GetHandleInformation(raw, &flags));
    }
    DWORD flags = 0;
    // Planted so that the ERROR_INVALID_HANDLE expected below must have been set by the query and
    // not left by an earlier call.
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetHandleInformation(raw, &flags));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(UniqueHandle, AFileOwnerHoldsAnInvalidHandleAsNothing)
{
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; the file owner has
    // to turn it into its empty state, or the check for a held handle would pass.
    const wil::unique_hfile missing(CreateFileW(
        L"C:\\no-such-folder\\no-such-file", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.get(), nullptr);
}

TEST(UniqueVariant, StartsEmptyOverWhateverTheMemoryHeld)
{
    alignas(wil::unique_variant) unsigned char storage[sizeof(wil::unique_variant)];
    // With each byte 0xbd, a constructor that left vt alone would show 0xbdbd instead of VT_EMPTY.
    std::memset(storage, 0xbd, sizeof storage);
    // Without parentheses the object is default-initialised, so the language does not zero the
    // memory ahead of the constructor and hide its work.
    auto* const value = new (storage) wil::unique_variant;
    EXPECT_EQ(value->vt, VT_EMPTY);
    // Placement new has no matching delete here: the destructor is called by hand, and the array
    // goes with the stack frame.
    value->~unique_variant();
}

TEST(UniqueVariant, ClearsItsValueBeforeEachFillAndAtTheEnd)
{
    CountingUnknown first;
    CountingUnknown second;
    {
        wil::unique_variant value;
        value.vt = VT_UNKNOWN;
        value.punkVal = &first;
        // Storing the pointer in punkVal counts nothing, so the reference that the variant will
        // release is added by hand.
        first.AddRef();

        // Clears before handing out the address, so a callee that fills the VARIANT does not
        // overwrite a live reference.
        VARIANT* const address = value.reset_and_addressof();
        EXPECT_EQ(address, static_cast<VARIANT*>(&value));
        EXPECT_EQ(value.vt, VT_EMPTY);
        EXPECT_EQ(first.Extra(), 0);

        address->vt = VT_UNKNOWN;
        address->punkVal = &second;
        // Plays the callee's part; this reference is released by the variant's destructor at the
        // end of the scope.
        second.AddRef();
    }
    EXPECT_EQ(second.Extra(), 0);
    EXPECT_EQ(second.Releases(), 1);
}

TEST(MakeBstr, CopiesTheTextWithItsLength)
{
    // The empty text must still give a real BSTR, not null. The last text has 8 characters, and
    // SysStringLen counts characters rather than bytes, so 8 and not 16.
    for (const wchar_t* text : {L"", L"Tarnholt", L"Gr\u00fc\u00dfe \u65e5\u672c"}) {
        SCOPED_TRACE(testing::Message() << "length " << std::wcslen(text));
        const wil::unique_bstr copy = wil::make_bstr(text);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), text);
        EXPECT_EQ(SysStringLen(copy.get()), std::wcslen(text));
        EXPECT_STREQ(copy.get(), text);
    }
}

} // namespace
