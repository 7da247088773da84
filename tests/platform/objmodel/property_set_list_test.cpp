/*
 * Checks the property set list interface with a small list of longs behind it. Calls go through
 * Invoke, which packs the arguments and uses the type description's stub, so the tests see both
 * the returned Any and the change in the list. The list does its own index checks, and its
 * exceptions must come through the stub, while bad arguments are refused by the stub itself. The
 * last test sends the list through a marshal stream and expects the same object at the other end.
 */
#include "platform/objmodel/property_set_list.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/marshal.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/cursor.h"
#include "platform/objmodel/interface_assign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace binding;
using objmodel::AssignInterface;
using objmodel::PropertySetListId;
using objmodel::PropertySetListKey;
using objmodel::XPropertySetList;
using objmodel::XPropertySetListType;

namespace {

// A list of longs standing in for the elements' property sets.
class LongList : public RemoteObject, public XPropertySetList {
public:
    // Answers the list's own key with the XPropertySetList base, the address that the marshalling
    // test compares with. Without this branch, AssignInterface would depend on RemoteObject
    // knowing the key.
    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == PropertySetListKey()) {
            out.Set(static_cast<XPropertySetList*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

    const TypeDescription* GetElementClass() override { return XPropertyAccessorType(); }
    bool HasElements() override { return !values.empty(); }
    int32_t GetCount() override { return static_cast<int32_t>(values.size()); }
    // The check has to come before the cast: a negative index turned into size_t would become a
    // huge one.
    Any GetAt(int32_t index) override {
        Check(index, GetCount());
        return Long(values[static_cast<size_t>(index)]);
    }
    // The range is one wider than for reading, so an index equal to the count appends. With three
    // values, 0 to 3 are accepted and 4 is refused.
    Any InsertNewAt(int32_t index) override {
        Check(index, GetCount() + 1);
        values.insert(values.begin() + index, 0);
        return Long(0);
    }
    void RemoveAt(int32_t index) override {
        Check(index, GetCount());
        values.erase(values.begin() + index);
    }
    void RemoveAll() override { values.clear(); }

    static Any Long(int32_t v) {
        Any any;
        any.SetInt32(v);
        return any;
    }

    // Public so that the tests can fill the list directly and see what a stub call did to it.
    std::vector<int32_t> values;

private:
    // Accepts 0 up to but not including end, so an end of 0 refuses every index and an empty list
    // can be neither read nor removed from.
    static void Check(int32_t index, int32_t end) {
        if (index < 0 || index >= end) throw IndexOutOfBoundsException(u"Index out of bounds");
    }
};

// Starts with a fresh result for each call, so nothing from an earlier call can pass for an
// answer. A null list goes straight to the stub.
Any Invoke(XPropertySetList* list, uint32_t method, std::vector<Any> arguments = {}) {
    Sequence sequence(AnyType(), arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) sequence.Element<Any>(i) = arguments[i];
    Any result;
    XPropertySetListType()->InvokeMethod(result, list, method, sequence);
    return result;
}

TEST(PropertySetList, TypeIsAnInterfaceKnownByItsOwnId) {
    const TypeDescription* type = XPropertySetListType();
    EXPECT_EQ(type->Kind(), TypeClass::Interface);
    EXPECT_EQ(type->Key(), PropertySetListKey());
    EXPECT_EQ(IdOf(PropertySetListKey()), PropertySetListId());
    EXPECT_EQ(FindType(type->Name()), type);
    const auto& cursorKeys = objmodel::CursorKeys();
    // The list's key must not be among the cursor's keys, or a query for one interface could be
    // answered with the other.
    EXPECT_EQ(std::count(cursorKeys.begin(), cursorKeys.end(), PropertySetListKey()), 0);
}

TEST(PropertySetList, StubReachesEveryOperation) {
    const Reference<LongList> list = tools::Make<LongList>();
    // The calls below build on each other: the insert at 3 appends a 0, and the removal at 0 then
    // drops the 10. Changing their order changes the expected contents.
    list->values = {10, 20, 30};
    XPropertySetList* target = list.get();
    UString name;
    bool flag = false;
    int32_t v = 0;

    // The element class travels as its type name in a string.
    EXPECT_TRUE(Invoke(target, 0).GetString(name) && name == XPropertyAccessorType()->Name());
    EXPECT_TRUE(Invoke(target, 1).GetBool(flag) && flag);
    EXPECT_TRUE(Invoke(target, 2).GetInt32(v) && v == 3);
    EXPECT_TRUE(Invoke(target, 3, {LongList::Long(1)}).GetInt32(v) && v == 20);
    EXPECT_TRUE(Invoke(target, 4, {LongList::Long(3)}).GetInt32(v) && v == 0);
    EXPECT_EQ(list->values, (std::vector<int32_t>{10, 20, 30, 0}));
    // An operation without a return value gives a void any, so the effect has to be read from the
    // list itself.
    EXPECT_TRUE(Invoke(target, 5, {LongList::Long(0)}).IsVoid());
    EXPECT_EQ(list->values, (std::vector<int32_t>{20, 30, 0}));
    EXPECT_TRUE(Invoke(target, 6).IsVoid());
    EXPECT_TRUE(list->values.empty());
    EXPECT_TRUE(Invoke(target, 1).GetBool(flag) && !flag);
    // The last operation is 6, so 7 is unknown: it gives a void result and no exception.
    EXPECT_TRUE(Invoke(target, 7).IsVoid());
}

TEST(PropertySetList, StubPassesTheListsRefusalsAndRefusesBadArguments) {
    const Reference<LongList> list = tools::Make<LongList>();
    list->values = {1, 2, 3};
    XPropertySetList* target = list.get();
    // With three values, 3 is the first index past the end. The exception thrown inside the list
    // reaches the caller with its type intact.
    EXPECT_THROW(Invoke(target, 3, {LongList::Long(3)}), IndexOutOfBoundsException);
    EXPECT_THROW(Invoke(target, 3, {LongList::Long(-1)}), IndexOutOfBoundsException);
    // These are the methods that need an index. Calling them without one must fail in the stub,
    // before the list is asked.
    for (uint32_t method : {3u, 4u, 5u}) EXPECT_THROW(Invoke(target, method), IllegalArgumentException) << method;
    Any text;
    text.SetString(u"1");
    EXPECT_THROW(Invoke(target, 5, {text}), IllegalArgumentException);
    // Checked after all the refusals, among them removals and an insert that might have altered
    // the list before failing.
    EXPECT_EQ(list->values, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_THROW(Invoke(nullptr, 2), RbSystemException);
}

TEST(PropertySetList, AListCrossesAsAReferenceOfItsType) {
    const Reference<LongList> list = tools::Make<LongList>();
    Any sent;
    sent.SetInterface(Reference<XInterface>(static_cast<XPropertySetList*>(list.get())), XPropertySetListType());
    MemoryMarshalStream out;
    WriteAny(out, sent);
    // The object list is passed along with the bytes, since the any holds a reference to the list
    // and not its numbers.
    MemoryMarshalStream in(out.Bytes(), out.Objects());
    Any back;
    ReadAny(in, back);
    EXPECT_EQ(back.Type(), XPropertySetListType());
    Reference<XInterface> object;
    ASSERT_TRUE(back.GetInterface(object));
    Reference<XPropertySetList> typed;
    // What comes back is a plain XInterface, so the typed reference is obtained by asking the
    // object for the list's key.
    EXPECT_TRUE(AssignInterface(typed, object, PropertySetListKey()));
    EXPECT_EQ(typed.get(), static_cast<XPropertySetList*>(list.get()));
}

}  // namespace
