/*
 * Checks a variant value holder that stores a pointer to a type description beside its own copy of
 * a value. The struct tests go through a description that counts the copies, assignments and
 * defaults made through it, so ownership shows up as numbers and a live count of 0 proves that
 * nothing leaked. The other tests store built-in values, sequences and a nested holder, then read
 * them back by the exact type. In the struct tests the description is declared before the holders,
 * because they still need it to destroy their values.
 */
#include "platform/binding/any.h"

#include "platform/binding/sequence.h"
#include "test_types.h"

#include <gtest/gtest.h>

using namespace binding;
using bindingtest::Appointment;
using bindingtest::AppointmentType;
using bindingtest::MakeAppointment;
using bindingtest::Slots;

namespace {

// A SetInt32 followed by Clear must end in the same state as a fresh any: void type and a null
// value pointer. A null type with a null value gives that state too, so callers need no special
// case for it.
TEST(Any, VoidAnyHasVoidTypeAndNoValue) {
    Any a;
    EXPECT_EQ(a.Type(), VoidType());
    EXPECT_TRUE(a.IsVoid());
    EXPECT_EQ(a.Value(), nullptr);
    a.SetInt32(5);
    a.Clear();
    EXPECT_TRUE(a.IsVoid());
    EXPECT_EQ(a.Value(), nullptr);
    Any fromNull(nullptr, nullptr);
    EXPECT_TRUE(fromNull.IsVoid());
}

// source and out are plain locals built without type, so they stay out of the counts; what is
// counted is the work the anys do through the description.
TEST(Any, StructValuesAreCopiedAndDestroyedThroughTheirType) {
    const AppointmentType type;
    {
        const Appointment source = MakeAppointment(u"Dentist", {9, 10}, 7);
        Any a(&type, &source);
        // The constructor takes a pointer and copies from it at once, so source keeps its own
        // value.
        EXPECT_EQ(type.counts.copies, 1);

        // Copy construction raises the count to 2 and the assignment to c raises it to 3. The
        // assignment builds a fresh copy instead of assigning in place, which is why
        // counts.assigns is still free to be 1 further down.
        Any b = a;  // copy
        Any c;
        c = b;  // assign
        EXPECT_EQ(type.counts.copies, 3);
        Any d = std::move(c);  // a move hands the value over, no copy
        EXPECT_EQ(type.counts.copies, 3);
        EXPECT_TRUE(c.IsVoid());

        // Each any owns its own copy.
        static_cast<Appointment*>(b.MutableValue())->title = u"Changed";
        // Changing a sequence element as well as the title shows that the copy goes deep: b now
        // holds 99 while a still reads 9, 10.
        static_cast<Appointment*>(b.MutableValue())->slots.Element<int32_t>(0) = 99;
        const Appointment* held = a.ValueAs<Appointment>(&type);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(held->title, UString(u"Dentist"));
        EXPECT_EQ(Slots(*held), (std::vector<int32_t>{9, 10}));

        // Get writes into an object that already exists, so it uses the type's assignment and not
        // its copy construction.
        Appointment out;
        EXPECT_TRUE(d.Get(&type, &out));
        EXPECT_EQ(type.counts.assigns, 1);
        EXPECT_EQ(out.id, 7);

        a.Set(&type, nullptr);  // default value replaces the old one
        EXPECT_EQ(a.ValueAs<Appointment>(&type)->id, 0);
        EXPECT_EQ(type.counts.defaults, 1);
    }
    // Checked after the inner scope, when a, b, c and d have been destroyed and have released
    // their values.
    EXPECT_EQ(type.counts.Live(), 0);
}

// Both halves rest on one order of steps: build the new value first, then drop the old one. With
// the order turned round, setting an any from its own value would read destroyed memory, and a
// throwing copy would leave nothing to fall back on.
TEST(Any, SetFromItsOwnValueAndFailedSetKeepTheOldValue) {
    const AppointmentType type;
    {
        const Appointment source = MakeAppointment(u"Review", {1}, 3);
        Any a(&type, &source);
        a.Set(a.Type(), a.Value());  // the copy is made before the old value goes
        EXPECT_EQ(a.ValueAs<Appointment>(&type)->title, UString(u"Review"));

        // With 0 copies allowed, both attempts below throw; -1 lifts the limit again. Afterwards a
        // still holds id 3, not 4.
        type.FailAfterCopies(0);
        const Appointment other = MakeAppointment(u"Other", {}, 4);
        EXPECT_THROW(a.Set(&type, &other), std::runtime_error);
        EXPECT_THROW(Any copy(a), std::runtime_error);
        type.FailAfterCopies(-1);
        EXPECT_EQ(a.ValueAs<Appointment>(&type)->id, 3);
    }
    EXPECT_EQ(type.counts.Live(), 0);
}

// Types are compared by the identity of their description, not by name. A refused Get reports
// false and leaves the output alone, so 42 and 5 survive.
TEST(Any, GetRefusesAnotherType) {
    const AppointmentType type;
    const AppointmentType lookalike(u"test.Appointment");  // same name, other description
    Any a(&type, nullptr);
    Appointment out;
    out.id = 42;
    EXPECT_FALSE(a.Get(&lookalike, &out));
    EXPECT_EQ(a.ValueAs<Appointment>(&lookalike), nullptr);
    EXPECT_EQ(out.id, 42);
    int32_t n = 5;
    EXPECT_FALSE(a.GetInt32(n));
    EXPECT_EQ(n, 5);
}

TEST(Any, ConvenienceSettersAndGetters) {
    Any a;
    bool b = false;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    double d = 0;
    UString s;

    a.SetBool(true);
    EXPECT_EQ(a.Type(), BooleanType());
    EXPECT_TRUE(a.GetBool(b) && b);
    EXPECT_FALSE(a.GetInt16(i16));

    // The sixteen set bits of 0xFFFF read back as 65535 unsigned and as -1 signed. There is no
    // widening: GetInt32 refuses the same value.
    a.SetUInt16(0xFFFF);  // shares the 16-bit type with signed values
    EXPECT_EQ(a.Type(), Int16Type());
    EXPECT_TRUE(a.GetUInt16(u16));
    EXPECT_EQ(u16, 0xFFFF);
    EXPECT_TRUE(a.GetInt16(i16));
    EXPECT_EQ(i16, -1);
    EXPECT_FALSE(a.GetInt32(i32));

    a.SetInt32(-70000);
    EXPECT_TRUE(a.GetInt32(i32));
    EXPECT_EQ(i32, -70000);
    EXPECT_FALSE(a.GetDouble(d));

    a.SetDouble(2.5);
    EXPECT_TRUE(a.GetDouble(d));
    EXPECT_EQ(d, 2.5);

    a.SetString(u"Gr\u00fc\u00dfe");
    EXPECT_EQ(a.Type(), StringType());
    EXPECT_TRUE(a.GetString(s));
    EXPECT_EQ(s, UString(u"Gr\u00fc\u00dfe"));
    EXPECT_FALSE(a.GetBool(b));
}

TEST(Any, SequencesTravelWithTheSequenceTypeOfTheirElements) {
    Sequence names(StringType(), 2);
    names.Element<UString>(1) = u"b";
    Any a;
    a.SetSequence(names);
    // The comparison is between pointers, so SequenceType() has to give the same description again
    // for the same element type.
    EXPECT_EQ(a.Type(), StringType()->SequenceType());
    Sequence out;
    ASSERT_TRUE(a.GetSequence(out));
    EXPECT_EQ(out.ElementType(), StringType());
    EXPECT_EQ(out.Element<UString>(1), UString(u"b"));

    // An any inside an any is a value like any other.
    Any outer(AnyType(), &a);
    const Any* inner = outer.ValueAs<Any>(AnyType());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->Type(), StringType()->SequenceType());
}

}  // namespace
