/*
 * Checks the descriptors that tell the binding how to name, size and take apart values at run
 * time. Descriptors are compared by address throughout: a lookup by name must return the very
 * object that the accessor function or the registration supplied. Sequence types are derived from
 * their element type on request, and the registry resolves their names by way of the element's
 * name. Tests that register types of their own remove them before they end, because the registry
 * is global and the descriptors are locals.
 */
#include "platform/binding/type_description.h"

#include "platform/binding/property_set.h"
#include "test_types.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace binding;

namespace {

TEST(TypeDescription, BuiltInsHaveTheRuntimeTypecodesAndAreFoundByName) {
    struct Case {
        const TypeDescription* type;
        TypeClass kind;
        uint8_t code;
        const char16_t* name;
        size_t size;
    };
    const Case kCases[] = {
        {VoidType(), TypeClass::Void, 1, u"void", 0},
        {ByteType(), TypeClass::Byte, 3, u"byte", 1},
        {Int16Type(), TypeClass::Short, 7, u"short", 2},
        {Int32Type(), TypeClass::Long, 9, u"long", 4},
        {DoubleType(), TypeClass::Double, 14, u"double", 8},
        {BooleanType(), TypeClass::Boolean, 15, u"boolean", sizeof(bool)},
        {StringType(), TypeClass::String, 18, u"string", sizeof(UString)},
        {AnyType(), TypeClass::Any, 22, u"any", sizeof(Any)},
        {XInterfaceType(), TypeClass::Interface, 20, u"kelvarn.rox.XInterface", sizeof(Reference<XInterface>)},
        {PropertyValueType(), TypeClass::Struct, 17, u"kelvarn.rox.PropertyValue", sizeof(PropertyValue)},
        {XPropertyAccessorType(), TypeClass::Interface, 20, u"kelvarn.rox.XPropertyAccessor",
         sizeof(Reference<XInterface>)},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(binding::Narrow(c.type->Name()));
        EXPECT_EQ(c.type->Kind(), c.kind);
        // Compared as a plain number too: renumbering the TypeClass enum would slip past the check
        // above, which uses the same symbols on both sides.
        EXPECT_EQ(static_cast<uint8_t>(c.type->Kind()), c.code);
        EXPECT_EQ(c.type->Name(), UString(c.name));
        EXPECT_EQ(c.type->Size(), c.size);
        EXPECT_EQ(FindType(c.name), c.type);
    }
    EXPECT_EQ(XPropertyAccessorType()->Key(), keys::kXPropertyAccessor);
    EXPECT_EQ(PropertyValueType()->MemberCount(), 6u);
}

TEST(TypeDescription, SequenceTypesAreMadeOnceAndFoundByName) {
    const TypeDescription* ints = Int32Type()->SequenceType();
    EXPECT_EQ(Int32Type()->SequenceType(), ints);
    EXPECT_EQ(ints->Kind(), TypeClass::Sequence);
    // Each level puts one "[]" in front of the element's name, so a sequence of sequences of long
    // is "[][]long".
    EXPECT_EQ(ints->Name(), UString(u"[]long"));
    EXPECT_EQ(ints->ElementType(), Int32Type());
    EXPECT_EQ(ints->SequenceType()->Name(), UString(u"[][]long"));

    struct Case {
        const char16_t* name;
        const TypeDescription* expected;
    };
    // Null rows cover a prefix with no element name, an unknown element, and a bracket that is
    // never closed.
    const Case kCases[] = {
        {u"[]long", ints},
        {u"[][]string", StringType()->SequenceType()->SequenceType()},
        {u"[]", nullptr},
        {u"[][]", nullptr},
        {u"[]nosuchtype", nullptr},
        {u"nosuchtype", nullptr},
        {u"", nullptr},
        {u"[long", nullptr},
        // Names come from peers: deep nests are refused rather than built.
        {u"[][][][][][][][][][][][][][][][][][][][]long", nullptr},
    };
    for (const Case& c : kCases) EXPECT_EQ(FindType(c.name), c.expected) << binding::Narrow(UString(c.name));
}

TEST(TypeDescription, FirstSequenceTypeRequestsRaceToOneObject) {
    // A descriptor made here has no sequence type yet, so the threads truly compete to create it.
    // A built-in's could already exist from an earlier test.
    const bindingtest::AppointmentType type(u"test.RaceAppointment");
    std::vector<const TypeDescription*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so the vector needs no lock. The index is captured by
    // value because the loop goes on changing i.
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = type.SequenceType(); });
    for (std::thread& t : threads) t.join();
    // Had two threads each made an object, at least one slot would differ from the first.
    for (const TypeDescription* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(seen[0]->ElementType(), &type);
}

TEST(TypeDescription, RegisterReplacesAndUnregisterOnlyRemovesItsOwnEntry) {
    const bindingtest::AppointmentType first(u"test.Registered");
    // Same name, different object: only the address tells which of the two is registered.
    const bindingtest::AppointmentType second(u"test.Registered");
    EXPECT_EQ(FindType(u"test.Registered"), nullptr);
    RegisterType(&first);
    EXPECT_EQ(FindType(u"test.Registered"), &first);
    // Nobody registered this name; it is resolved through the entry for the element.
    EXPECT_EQ(FindType(u"[]test.Registered"), first.SequenceType());
    RegisterType(&second);
    EXPECT_EQ(FindType(u"test.Registered"), &second);
    UnregisterType(&first);  // no longer the entry: nothing happens
    EXPECT_EQ(FindType(u"test.Registered"), &second);
    // Takes out the last entry while second is still alive, since the registry points straight at
    // it.
    UnregisterType(&second);
    EXPECT_EQ(FindType(u"test.Registered"), nullptr);
}

TEST(TypeDescription, RecordMembersReadAndWriteInOrder) {
    PropertyValue v;
    v.name = u"Title";
    v.handle = 3;
    v.type = StringType();
    v.attributes = 0x12;
    v.value.SetString(u"x");
    const TypeDescription* t = PropertyValueType();

    PropertyValue copy;
    Any member;
    for (uint32_t i = 0; i < t->MemberCount(); ++i) {
        // One Any serves every round, so GetMember has to replace whatever the previous member
        // left in it, of whatever type.
        t->GetMember(member, &v, i);
        t->SetMember(&copy, i, member);
    }
    EXPECT_EQ(copy.name, v.name);
    EXPECT_EQ(copy.handle, 3);
    EXPECT_EQ(copy.type, StringType());  // travels as its name
    EXPECT_EQ(copy.attributes, 0x12);
    UString s;
    EXPECT_TRUE(copy.value.GetString(s));
    EXPECT_EQ(s, UString(u"x"));

    // Valid indexes run from 0 to MemberCount() - 1, so 6 is the first one past the end.
    t->GetMember(member, &v, t->MemberCount());  // past the last: void
    EXPECT_TRUE(member.IsVoid());
    member.SetInt32(1);
    t->SetMember(&copy, 99, member);  // ignored
    member.SetString(u"1");
    // Member 1 is the handle. The text "1" is not converted to a number, otherwise the handle
    // would change from 3 to 1.
    t->SetMember(&copy, 1, member);  // wrong type for the handle: ignored
    EXPECT_EQ(copy.handle, 3);
}

}  // namespace
