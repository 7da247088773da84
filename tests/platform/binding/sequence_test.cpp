/*
 * Checks that a Sequence builds, copies and destroys its elements through their TypeDescription,
 * and that it refuses bad lengths and indexes. The struct tests use AppointmentType, whose
 * counters show each operation made through the type and which can be told to fail a copy. The
 * fixture balances those counters after each test, so a leaked or doubly destroyed element fails
 * the test even when the values looked right.
 */
#include "platform/binding/sequence.h"

#include "platform/binding/exceptions.h"
#include "test_types.h"

#include <gtest/gtest.h>

using namespace binding;
using bindingtest::Appointment;
using bindingtest::AppointmentType;
using bindingtest::MakeAppointment;
using bindingtest::Slots;

namespace {

class SequenceOfStructs : public ::testing::Test {
protected:
    // Runs after the test body, when its local sequences are gone. Appointments built directly in
    // C++ never pass through the type, so they do not disturb the balance.
    void TearDown() override { EXPECT_EQ(type.counts.Live(), 0) << "every element built is destroyed"; }
    const AppointmentType type;
};

TEST_F(SequenceOfStructs, DefaultElementsResizeAndCopy) {
    Sequence s(&type, 2);
    EXPECT_EQ(s.Length(), 2u);
    EXPECT_EQ(type.counts.defaults, 2);
    s.Element<Appointment>(0) = MakeAppointment(u"first", {1, 2}, 1);
    s.Element<Appointment>(1) = MakeAppointment(u"second", {3}, 2);

    s.Resize(4);  // grows: old elements kept, new ones default
    ASSERT_EQ(s.Length(), 4u);
    EXPECT_EQ(s.Element<Appointment>(0).title, UString(u"first"));
    EXPECT_EQ(Slots(s.Element<Appointment>(0)), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(s.Element<Appointment>(1).id, 2);
    EXPECT_EQ(s.Element<Appointment>(3).id, 0);
    EXPECT_TRUE(s.Element<Appointment>(3).title.IsEmpty());

    Sequence copy = s;
    // The struct's own sequence must be copied as well: writing 20 into the copy would show up in
    // s if the two shared slots.
    copy.Element<Appointment>(0).slots.Element<int32_t>(1) = 20;
    EXPECT_EQ(Slots(s.Element<Appointment>(0)), (std::vector<int32_t>{1, 2}));

    s.Resize(1);  // shrinks: the prefix stays
    ASSERT_EQ(s.Length(), 1u);
    EXPECT_EQ(s.Element<Appointment>(0).title, UString(u"first"));

    copy = s;  // assign replaces all elements
    EXPECT_EQ(copy.Length(), 1u);
    s.Resize(0);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.Data(), nullptr);
}

TEST_F(SequenceOfStructs, FromAnArrayCopiesEachElementThroughTheType) {
    const Appointment items[] = {MakeAppointment(u"a", {1}, 1), MakeAppointment(u"b", {2, 3}, 2)};
    Sequence s(&type, items, 2);
    EXPECT_EQ(type.counts.copies, 2);
    EXPECT_EQ(s.Element<Appointment>(1).title, UString(u"b"));
    EXPECT_EQ(Slots(s.Element<Appointment>(1)), (std::vector<int32_t>{2, 3}));
    // Defaults stand at 0 until here, as the sequence above was made by copies alone, so these
    // three account for the whole count.
    Sequence none(&type, nullptr, 3);  // no array: defaults
    EXPECT_EQ(type.counts.defaults, 3);
}

TEST_F(SequenceOfStructs, AFailedCopyLeavesNothingBehind) {
    Sequence s(&type, 3);
    // Marks the last element, so the check at the end can tell the old contents from fresh
    // defaults, whose id is 0.
    s.Element<Appointment>(2).id = 9;
    type.FailAfterCopies(2);  // the third element's copy throws
    EXPECT_THROW(s.Resize(5), std::runtime_error);
    // The limit is used up by now and stays at 0, so this copy fails on its first element, where
    // Resize failed after two had been built.
    EXPECT_THROW(Sequence copy(s), std::runtime_error);
    type.FailAfterCopies(-1);
    ASSERT_EQ(s.Length(), 3u);
    EXPECT_EQ(s.Element<Appointment>(2).id, 9);
}

TEST(Sequence, AbsurdLengthsAreRefusedBeforeAllocating) {
    const AppointmentType type;
    struct Case {
        const TypeDescription* element;
        size_t count;
        bool ok;
    };
    const Case kCases[] = {
        {Int32Type(), Sequence::kMaxLength, true},
        {Int32Type(), Sequence::kMaxLength + 1, false},
        {Int32Type(), size_t{0xFFFFFFFF}, false},
        {Int32Type(), SIZE_MAX, false},
        {&type, Sequence::kMaxBytes / sizeof(Appointment), true},
        {&type, Sequence::kMaxBytes / sizeof(Appointment) + 1, false},
        {VoidType(), Sequence::kMaxLength, true},
        {VoidType(), Sequence::kMaxLength + 1, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(Sequence::IsAcceptableLength(c.element, c.count), c.ok) << c.count;
        // Accepted lengths are only asked about, never built, which spares the test the huge
        // allocations.
        if (!c.ok) {
            EXPECT_THROW(Sequence(c.element, c.count), IllegalArgumentException) << c.count;
            Sequence s(c.element, 1);
            EXPECT_THROW(s.Resize(c.count), IllegalArgumentException);
            EXPECT_EQ(s.Length(), 1u);
        }
    }
    // Each refused struct length also built a one-element sequence; a Resize that dropped or
    // doubled that element would unbalance the count.
    EXPECT_EQ(type.counts.Live(), 0);
}

TEST(Sequence, ElementAccessIsBoundsChecked) {
    Sequence s(StringType(), 2);
    s.Element<UString>(1) = u"x";
    EXPECT_EQ(s.Element<UString>(1), UString(u"x"));
    EXPECT_THROW(s.At(2), IndexOutOfBoundsException);
    const Sequence& cs = s;
    EXPECT_THROW(cs.At(SIZE_MAX), IndexOutOfBoundsException);
    // A default sequence has void elements and length 0, so even index 0 is out of bounds.
    Sequence empty;
    EXPECT_EQ(empty.ElementType(), VoidType());
    EXPECT_THROW(empty.At(0), IndexOutOfBoundsException);
}

}  // namespace
