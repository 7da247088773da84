// The remote types of the scheduling service as one registered set: the
// order they are registered in, nothing left behind by their unregistration
// and a working set after registering again, and the two exception types
// read back through their getters.
#include "core/remote/RegisterScheduleRoxTypes.h"

#include <gtest/gtest.h>

#include <string>

#include "core/remote/TwScheduleRoxTypes.h"
#include "core/remote/XQueryListener.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/invoker.h"
#include "platform/binding/marshal.h"

namespace {

using binding::Any;
using binding::TypeClass;
using binding::UString;

struct Expected {
    const char16_t* name;
    TypeClass kind;
};

// The first test compares this table with GetScheduleRoxTypeOrder index by index, so a type added
// or moved there must be added or moved here at the same place. The second test uses the names
// alone.
constexpr Expected kOrder[] = {
    {u"kelvarn.schedule.TwAny", TypeClass::Struct},
    {u"kelvarn.schedule.TwPropertyName", TypeClass::Struct},
    {u"kelvarn.schedule.TwPropertyValue", TypeClass::Struct},
    {u"kelvarn.schedule.TwPropertySetUpdate", TypeClass::Struct},
    {u"kelvarn.schedule.TwPropertyInfo", TypeClass::Struct},
    {u"kelvarn.schedule.XQueryListener", TypeClass::Interface},
    {u"kelvarn.schedule.TwPropertyQuery", TypeClass::Struct},
    {u"kelvarn.schedule.TwPropertySetQuery", TypeClass::Struct},
    {u"kelvarn.schedule.AccessDeniedException", TypeClass::Exception},
    {u"kelvarn.schedule.ContainerNotExistsException", TypeClass::Exception},
    {u"kelvarn.schedule.XRemoteScheduleDataView", TypeClass::Interface},
    {u"kelvarn.schedule.XSynchronizeCallback", TypeClass::Interface},
    {u"kelvarn.schedule.XScheduleDataView", TypeClass::Interface},
    {u"kelvarn.schedule.XRemoteScheduleDataViewManager", TypeClass::Interface},
    {u"kelvarn.schedule.XPilotConfigDialog", TypeClass::Interface},
    {u"kelvarn.schedule.XAddressBookFields", TypeClass::Interface},
    {u"kelvarn.schedule.TwPropertySetUpdateBlock", TypeClass::Struct},
};

// Written out and read back as a peer would; what arrives, or the error.
Any CrossWire(const Any& value, std::string& error) {
    // The stream keeps object references beside the bytes, so the reader is given both. Writing
    // happens outside the try block: an error reported through the string therefore comes from
    // reading.
    binding::MemoryMarshalStream out;
    binding::WriteAny(out, value);
    binding::MemoryMarshalStream in(out.Bytes(), out.Objects());
    Any back;
    try {
        binding::ReadAny(in, back);
    } catch (const binding::RbSystemException& e) {
        // The string is written on failure and left alone on success, so a caller that reuses it
        // must clear it first.
        error = e.what();
    }
    return back;
}

TEST(RegisterScheduleRoxTypesTest, TheSeventeenTypesRegisterInOrder) {
    const auto order = GetScheduleRoxTypeOrder();
    // An ASSERT, because the loop below indexes kOrder up to the length of the returned order and
    // would run past the table if that order were longer.
    ASSERT_EQ(order.size(), std::size(kOrder));
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(binding::Narrow(UString(kOrder[i].name)));
        const binding::TypeDescription* type = order[i]();
        EXPECT_EQ(type->Name(), UString(kOrder[i].name));
        EXPECT_EQ(type->Kind(), kOrder[i].kind);
        // Descriptions are compared by address here and elsewhere in these tests, so a getter that
        // built a new one on each call would break those comparisons.
        EXPECT_EQ(type, order[i]()) << "a getter gives one description";
        EXPECT_EQ(binding::FindType(UString(kOrder[i].name)), type);
    }
}

TEST(RegisterScheduleRoxTypesTest, UnregisteringLeavesNothingBehindAndRegisteringAgainWorks) {
    TwPropertySetUpdate update;
    update.Uid = u"item-1";
    update.Type = 2;
    // Built while the types are registered. The any keeps the description it was given, so it can
    // still be written after unregistration, and the failure shows up when the reader looks for
    // the type by name.
    const Any sent(GetTwPropertySetUpdateRoxType(), &update);
    const UString lists[] = {u"[]kelvarn.schedule.TwPropertyValue", u"[]kelvarn.schedule.TwPropertySetUpdate"};
    TwPropertySetUpdateList list;
    list.Append()->Uid = u"item-2";

    UnregisterScheduleRoxTypes();
    for (const Expected& e : kOrder) {
        SCOPED_TRACE(binding::Narrow(UString(e.name)));
        EXPECT_EQ(binding::FindType(UString(e.name)), nullptr);
        // Each type's sequence form, its name with "[]" in front, has to disappear together with
        // the type itself.
        EXPECT_EQ(binding::FindType(UString(u"[]").Concat(e.name)), nullptr);
    }
    EXPECT_EQ(binding::FindProxyFactory(GetRikXQueryListener()), nullptr);
    EXPECT_EQ(binding::FindProxyFactory(GetRikXRemoteScheduleDataView()), nullptr);
    binding::MemoryMarshalStream listOut;
    // With its type gone the list is refused. The same list and stream are used again after
    // registration, where the call must succeed.
    EXPECT_FALSE(binding::MarshalSequence(lists[1], listOut, &list));
    std::string error;
    EXPECT_TRUE(CrossWire(sent, error).IsVoid());
    EXPECT_NE(error.find("unknown type kelvarn.schedule.TwPropertySetUpdate"), std::string::npos) << error;
    UnregisterScheduleRoxTypes();  // twice does no harm

    RegisterScheduleRoxTypes();
    RegisterScheduleRoxTypes();  // nor does registering twice
    for (const Expected& e : kOrder) {
        SCOPED_TRACE(binding::Narrow(UString(e.name)));
        ASSERT_NE(binding::FindType(UString(e.name)), nullptr);
    }
    // The sequence type found by name must be the very description its getter returns, also after
    // a round of unregistering and registering.
    EXPECT_EQ(binding::FindType(lists[0]), GetPropertyValueSeqRoxType());
    EXPECT_NE(binding::FindProxyFactory(GetRikXQueryListener()), nullptr);
    EXPECT_NE(binding::FindProxyFactory(GetRikXRemoteScheduleDataView()), nullptr);
    EXPECT_TRUE(binding::MarshalSequence(lists[1], listOut, &list));
    // The string still holds the "unknown type" text from the failed crossing, and CrossWire would
    // not remove it on success.
    error.clear();
    // The any made before unregistration crosses now, so its description and the newly registered
    // one have to agree.
    const Any back = CrossWire(sent, error);
    EXPECT_EQ(error, "");
    const auto* read = back.ValueAs<TwPropertySetUpdate>(GetTwPropertySetUpdateRoxType());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Uid, UString(u"item-1"));
    EXPECT_EQ(read->Type, 2);
}

// E must offer kTypeName, a constructor from a message, and Message(). The checks run on a stack
// object whose address is handed to the type description.
template <class E>
void ExpectExceptionReadsBack(const binding::TypeDescription* type) {
    SCOPED_TRACE(binding::Narrow(UString(E::kTypeName)));
    EXPECT_EQ(type->Kind(), TypeClass::Exception);
    EXPECT_EQ(type->Name(), UString(E::kTypeName));
    EXPECT_EQ(type->Size(), sizeof(E));
    const E thrown(u"no way in");
    EXPECT_EQ(type->MemberCount(), 0u);
    // Filled with a string first, so the void result shows that GetMember reset the any. Index 0
    // is already out of range for a type with no members.
    Any member;
    member.SetString(u"x");
    type->GetMember(member, &thrown, 0);
    EXPECT_TRUE(member.IsVoid());

    std::string error;
    const Any back = CrossWire(Any(type, &thrown), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(back.Type(), type);
    const E* read = back.ValueAs<E>(type);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Message(), UString(u"no way in"));
    // The description turns the untyped value back into an exception object, and Raise must throw
    // it as E or a class derived from it, so that a handler for the concrete type still works
    // after the crossing.
    EXPECT_THROW(type->ExceptionIn(back.Value())->Raise(), E);
}

TEST(RegisterScheduleRoxTypesTest, TheExceptionTypesReadBackThroughTheirGetters) {
    ExpectExceptionReadsBack<binding::AccessDeniedException>(GetAccessDeniedExceptionRoxType());
    ExpectExceptionReadsBack<binding::ContainerNotExistsException>(GetContainerNotExistsExceptionRoxType());
}

}  // namespace
