// com_ptr_t: exactly one AddRef for what it takes from a raw pointer, exactly one
// Release for what it holds, and none for what it hands on by moving.
#include <wil/com.h>

#include <gtest/gtest.h>

#include <utility>

#include "counting_unknown.h"

namespace {

using wil::com_ptr;

// Written at the call sites in this order, so {1, 0} reads as one AddRef and no Release so far.
struct Counts {
    int addRefs;
    int releases;
};

// The numbers are running totals, not the current reference count: an object taken and given back
// stands at {1, 1}, not at zero.
void ExpectCounts(const CountingUnknown& object, Counts expected)
{
    EXPECT_EQ(object.AddRefs(), expected.addRefs);
    EXPECT_EQ(object.Releases(), expected.releases);
}

TEST(ComPtr, TakesOneReferenceFromARawPointerAndGivesItBackAtTheEnd)
{
    CountingUnknown object;
    {
        // The inner scope ends the owner while the object is still alive, so its counts can be
        // read after the owner's destructor has run.
        const com_ptr<IUnknown> owner(&object);
        ExpectCounts(object, {1, 0});
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.get(), &object);
    }
    ExpectCounts(object, {1, 1});
    EXPECT_EQ(object.Extra(), 0);
}

TEST(ComPtr, EmptyOwnersTouchNothing)
{
    const com_ptr<IUnknown> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(empty.get(), nullptr);
    const com_ptr<IUnknown> fromNull(nullptr);
    EXPECT_FALSE(fromNull);
}

TEST(ComPtr, MovingHandsTheReferenceOnWithoutCounting)
{
    CountingUnknown object;
    {
        com_ptr<IUnknown> first(&object);
        com_ptr<IUnknown> second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), &object);

        // Starts empty, so the assignment has nothing to release and the total stays at {1, 0}
        // through both kinds of move.
        com_ptr<IUnknown> third;
        third = std::move(second);
        EXPECT_FALSE(second);
        EXPECT_EQ(third.get(), &object);
        ExpectCounts(object, {1, 0});
    }
    ExpectCounts(object, {1, 1});
}

TEST(ComPtr, MoveAssignmentReleasesWhatTheTargetHeld)
{
    CountingUnknown held;
    CountingUnknown incoming;
    // Declared after the two objects, so the owners are destroyed first and release into objects
    // that still exist.
    com_ptr<IUnknown> target(&held);
    com_ptr<IUnknown> source(&incoming);

    target = std::move(source);
    ExpectCounts(held, {1, 1});
    ExpectCounts(incoming, {1, 0});
    EXPECT_EQ(target.get(), &incoming);

    // Moving onto itself keeps the reference.
    com_ptr<IUnknown>& alias = target;
    // An assignment that released its own pointer before reading the source would leave incoming
    // at {1, 1} and target empty.
    target = std::move(alias);
    EXPECT_EQ(target.get(), &incoming);
    ExpectCounts(incoming, {1, 0});
}

TEST(ComPtr, ResetReleasesOnceAndLeavesItEmpty)
{
    CountingUnknown object;
    com_ptr<IUnknown> owner(&object);
    owner.reset();
    EXPECT_FALSE(owner);
    ExpectCounts(object, {1, 1});
    // Empty by now, so a second reset must not bring the count to {1, 2}.
    owner.reset();
    ExpectCounts(object, {1, 1});
}

TEST(ComPtr, PutReleasesTheHeldReferenceAndOwnsWhatTheCallWrites)
{
    CountingUnknown held;
    CountingUnknown written;
    {
        com_ptr<IUnknown> owner(&held);
        // The slot is the owner's own storage. The old reference goes before the callee writes,
        // since overwriting the pointer would lose it.
        IUnknown** const slot = owner.put();
        ExpectCounts(held, {1, 1});
        EXPECT_FALSE(owner);
        EXPECT_EQ(*slot, nullptr);

        // An out-parameter hands over a reference the callee added.
        ASSERT_EQ(written.QueryInterface(IID_IUnknown, reinterpret_cast<void**>(slot)), S_OK);
        EXPECT_EQ(owner.get(), &written);
        // Asking for the slot again empties the owner again, which is why written stands at {1, 1}
        // before the scope ends: one AddRef from QueryInterface, one Release from here.
        EXPECT_EQ(static_cast<void*>(owner.put_void()), static_cast<void*>(slot));
        ExpectCounts(written, {1, 1});
    }
    EXPECT_EQ(written.Extra(), 0);
    EXPECT_EQ(held.Extra(), 0);
}

TEST(ComPtr, ExceptionPolicyRaisesFailuresWithTheirStatus)
{
    const struct {
        HRESULT status;
        bool raises;
    } cases[] = {
        {S_OK, false},
        {S_FALSE, false},
        {E_FAIL, true},
        {E_OUTOFMEMORY, true},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << static_cast<unsigned long>(c.status));
        HRESULT raised = S_OK;
        try {
            wil::err_exception_policy::HResult(c.status);
        } catch (const wil::ResultException& failure) {
            raised = failure.GetErrorCode();
        }
        // S_FALSE is a success code, so raised keeps its S_OK there; a failure that did not throw
        // would show as S_OK against its own status.
        EXPECT_EQ(raised, c.raises ? c.status : S_OK);
    }
}

} // namespace
