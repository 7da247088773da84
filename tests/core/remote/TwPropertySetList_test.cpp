// Lists of objects by reference: the list wrapper over the list itself, its
// element wrappers, index checks, the list dying first, and the value text
// and property descriptions of object lists.
#include "core/remote/TwPropertySetList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/remote/TwPropertySet.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "platform/binding/exceptions.h"
#include "remote_test_fakes.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using objmodel::XPropertySetList;
using remote_test::TestItem;

using ItemList = TwStructList<TestItem>;

// Each title makes one element, in the order given, so element 0 has the first title. The list
// comes back in a unique_ptr so that a test can destroy it with reset() while a wrapper is still
// held.
std::unique_ptr<ItemList> Items(std::initializer_list<const char16_t*> titles) {
    auto list = std::make_unique<ItemList>();
    for (const char16_t* t : titles) list->Append()->Title = t;
    return list;
}

// Asks without a context (null). While some reference to a list's wrapper is held, another call
// for the same list gives that same wrapper.
Reference<XPropertySetList> Wrap(TwValueList& list) {
    Reference<XPropertySetList> out;
    TwPropertySetList::GetWrapper(out, nullptr, &list);
    return out;
}

// The object behind an element any of the list.
TwObject* ObjectOf(const Any& element) {
    Reference<binding::XInterface> ref;
    // The type is tested before the interface is taken out, and each step that fails ends in null.
    // A wrong element therefore shows up as a failed comparison with list->At(i) and not as a
    // crash.
    if (element.Type() != binding::XPropertyAccessorType() || !element.GetInterface(ref)) return nullptr;
    TwPropertySet* wrapper = TwPropertySet::CastTo(ref.get());
    return wrapper != nullptr ? wrapper->GetWrappedObject() : nullptr;
}

// Runs the call and returns the text of the exception it throws. Only E and types derived from it
// are caught; an exception of another type leaves this function and fails the test.
template <class E>
UString MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& e) {
        return e.Message();
    }
    // Returned when nothing was thrown. It differs from the messages the tests expect, so a
    // missing exception fails the comparison with a readable text.
    return u"<no exception>";
}

class TwPropertySetListTest : public ::testing::Test {
protected:
    void SetUp() override { TestItem::Class(); }
    TwNamedObject* ListType() { return GetSequenceType(TestItem::Class()); }
};

TEST_F(TwPropertySetListTest, ObjectListsConvertByReferenceToOneCachedWrapper) {
    auto list = Items({u"a", u"b"});
    Any any;
    // Flag 0 asks for the list by reference, so the any holds a wrapper and not a sequence of
    // copied elements.
    ListType()->ToRoxAny(any, list.get(), 0, nullptr);
    ASSERT_EQ(any.Type(), objmodel::XPropertySetListType());
    Reference<binding::XInterface> ref;
    ASSERT_TRUE(any.GetInterface(ref));
    Reference<XPropertySetList> wrapper = Wrap(*list);
    // Both sides are compared as XInterface pointers. Equality shows that the conversion above and
    // GetWrapper share one wrapper, whichever of them asks first.
    EXPECT_EQ(static_cast<binding::XInterface*>(wrapper.get()), ref.get());
    EXPECT_NE(binding::CastTo<TwPropertySetList>(ref.get()), nullptr);

    // Read back: a copy of the wrapped list.
    TwValueHolder back;
    ListType()->FromRoxAny(back, any, 0);
    ASSERT_EQ(back.GetType(), ListType());
    EXPECT_TRUE(ListType()->Equals(back.GetValue(), list.get()));
    // Equal content at another address: a later change to the value read back does not reach the
    // wrapped list.
    EXPECT_NE(back.GetValue(), list.get());

    // Once every reference is gone the list forgets the wrapper.
    any.Clear();
    ref.Clear();
    wrapper.Clear();
    EXPECT_EQ(list->GetWrapperLink(), nullptr);
    // Forgetting the old wrapper does not use the list up: the next request makes a new one.
    EXPECT_FALSE(Wrap(*list).IsEmpty());
}

TEST_F(TwPropertySetListTest, ElementsAreTheObjectsOwnWrappers) {
    auto list = Items({u"a", u"b", u"c"});
    const Reference<XPropertySetList> wrapper = Wrap(*list);
    EXPECT_EQ(wrapper->GetElementClass(), binding::XPropertyAccessorType());
    EXPECT_TRUE(wrapper->HasElements());
    EXPECT_EQ(wrapper->GetCount(), 3);

    const Any first = wrapper->GetAt(1);
    EXPECT_EQ(ObjectOf(first), list->At(1));
    Reference<binding::XInterface> a, b;
    first.GetInterface(a);
    // The any returned here is a temporary, but b keeps its own reference. The any in first is
    // still alive as well, so the element's wrapper exists throughout and the second GetAt has to
    // find it again.
    wrapper->GetAt(1).GetInterface(b);
    EXPECT_EQ(a.get(), b.get());
}

TEST_F(TwPropertySetListTest, TheKeysOfTheBaseInterfacesGiveTheListPart) {
    auto list = Items({u"a"});
    const Reference<XPropertySetList> wrapper = Wrap(*list);
    for (const binding::InterfaceKey key : {objmodel::PropertySetListKey(), binding::InterfaceKey{136},
                                            binding::InterfaceKey{5}}) {
        SCOPED_TRACE(key);
        Reference<binding::XInterface> part;
        ASSERT_TRUE(wrapper->queryInterface(key, part));
        // The part comes back as a plain XInterface, so it is cast to the full list interface
        // before the comparison. That way the test checks which object answered, not which base
        // the pointer happens to name.
        EXPECT_EQ(dynamic_cast<XPropertySetList*>(part.get()), wrapper.get());
    }
    Reference<binding::XInterface> none;
    // The number next to an accepted key is refused, so the answer depends on exact keys and not
    // on a range.
    EXPECT_FALSE(wrapper->queryInterface(binding::InterfaceKey{137}, none));
}

TEST_F(TwPropertySetListTest, TheClassTableGivesTheInterfaceClassAndACastNeedsARecord) {
    auto list = Items({u"a"});
    const Reference<XPropertySetList> wrapper = Wrap(*list);
    const auto table = binding::QueryInterfaceAs<binding::XClassTable>(wrapper.get(), binding::keys::kXClassTable);
    ASSERT_TRUE(table);
    const binding::Sequence classes = table->GetClasses();
    ASSERT_EQ(classes.ElementType(), binding::ClassRecordType());
    ASSERT_EQ(classes.Length(), 1u);
    const binding::ClassRecord* offered = classes.Element<const binding::ClassRecord*>(0);
    // Compared by address: the table must hand out the one shared record, not an equal copy of it.
    EXPECT_EQ(offered, TwPropertySetList::GetInterfaceClass());
    EXPECT_EQ(offered->name, UString(u"TwPropertySetList"));
    EXPECT_EQ(offered->base, binding::RemoteObject::StaticClassRecord());
    ASSERT_EQ(offered->interfaces.size(), 3u);
    EXPECT_EQ(offered->interfaces[0], objmodel::XPropertySetListType());
    // The two it extends, by the keys the list answers them with.
    EXPECT_EQ(offered->interfaces[1]->Key(), binding::InterfaceKey{136});
    EXPECT_EQ(offered->interfaces[2]->Key(), binding::InterfaceKey{5});
    // The list wrapper has no record of its own to answer a cast without one.
    EXPECT_EQ(binding::ClassRecordOf(wrapper.get()), nullptr);
}

TEST_F(TwPropertySetListTest, IndexesOutsideTheListAreRefused) {
    auto list = Items({u"a", u"b", u"c"});
    const Reference<XPropertySetList> wrapper = Wrap(*list);
    // The lambdas only capture here; each call is made later, inside MessageOf. For three elements
    // GetAt and RemoveAt accept 0 to 2, so 3 is the first index too high, while InsertNewAt
    // refuses 5 but takes 3, as shown after the loop.
    const std::function<void()> refused[] = {
        [&] { wrapper->GetAt(3); },      [&] { wrapper->GetAt(-1); },     [&] { wrapper->InsertNewAt(5); },
        [&] { wrapper->InsertNewAt(-1); }, [&] { wrapper->RemoveAt(3); }, [&] { wrapper->RemoveAt(INT32_MIN); },
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(MessageOf<binding::IndexOutOfBoundsException>(refused[i]), UString(u"Index out of bounds"));
        // Checked after each refusal, so an insertion or removal that took effect before the
        // exception would be noticed.
        EXPECT_EQ(list->Count(), 3);
    }

    // An index equal to the count appends: with three elements, 3 is valid and the new one becomes
    // element 3.
    const Any appended = wrapper->InsertNewAt(3);
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(ObjectOf(appended), list->At(3));
    // Inserting at 0 moves the others up by one, so "a" is now found at index 1.
    wrapper->InsertNewAt(0);
    EXPECT_EQ(list->At(1)->Title, UString(u"a"));
}

TEST_F(TwPropertySetListTest, RemovedElementsLeaveTheirWrappersDead) {
    auto list = Items({u"a", u"b"});
    const Reference<XPropertySetList> wrapper = Wrap(*list);
    Reference<binding::XInterface> held;
    // This reference keeps the element's wrapper alive after RemoveAt has taken its object out of
    // the list.
    wrapper->GetAt(0).GetInterface(held);
    wrapper->RemoveAt(0);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(list->At(0)->Title, UString(u"b"));
    const auto accessor =
        binding::QueryInterfaceAs<binding::XPropertyAccessor>(held.get(), binding::keys::kXPropertyAccessor);
    // The dead wrapper still answers for its interfaces; only the property access below fails.
    ASSERT_FALSE(accessor.IsEmpty());
    EXPECT_THROW(accessor->GetPropertyValue(u"Title"), binding::ObjectDisposedException);

    wrapper->RemoveAll();
    EXPECT_FALSE(wrapper->HasElements());
    EXPECT_EQ(wrapper->GetCount(), 0);
}

TEST_F(TwPropertySetListTest, AWrapperOutlivingItsListReportsItDead) {
    auto list = Items({u"a"});
    const Reference<XPropertySetList> wrapper = Wrap(*list);
    list.reset();

    // HasElements and GetElementClass go on answering after the list is gone. The other methods
    // throw, and GetCount throws a different type from the rest, so a caller must be ready for
    // both.
    EXPECT_FALSE(wrapper->HasElements());
    EXPECT_EQ(wrapper->GetElementClass(), binding::XPropertyAccessorType());
    EXPECT_EQ(MessageOf<binding::WrappedTargetException>([&] { wrapper->GetCount(); }),
              UString(u"PropertySetList died"));
    // Called a second time because MessageOf hands back only the text, and the wrapped target is
    // needed here. Without the ADD_FAILURE a call that threw nothing would pass unnoticed.
    try {
        wrapper->GetCount();
        ADD_FAILURE() << "a dead list was counted";
    } catch (const binding::WrappedTargetException& e) {
        // The wrapped target says why: the list is disposed.
        ASSERT_NE(e.Target().Type(), nullptr);
        EXPECT_EQ(e.Target().Type()->Name(), UString(binding::ObjectDisposedException::kTypeName));
    }
    const std::function<void()> dead[] = {
        [&] { wrapper->GetAt(0); },
        [&] { wrapper->InsertNewAt(0); },
        [&] { wrapper->RemoveAt(0); },
        [&] { wrapper->RemoveAll(); },
    };
    for (const auto& call : dead) {
        EXPECT_EQ(MessageOf<binding::ObjectDisposedException>(call), UString(u"Object is dead"));
    }
}

TEST_F(TwPropertySetListTest, ObjectListsGiveTheirTitlesAsValueText) {
    // Flag 0 gives a single joined value, even for an empty list, which yields one empty string
    // and not zero values. Flag 1 gives a value per element, last element first. In the third case
    // the leading empty titles add no separator, but the one between "x" and "y" does: "x", "x, ",
    // "x, , y".
    const struct {
        const char* what;
        std::vector<const char16_t*> titles;
        uint8_t flag;
        std::vector<const char16_t*> expected;
    } cases[] = {
        {"joined", {u"a", u"b", u"c"}, 0, {u"a, b, c"}},
        {"empty list", {}, 0, {u""}},
        {"empty titles first", {u"", u"", u"x", u"", u"y"}, 0, {u"x, , y"}},
        {"split", {u"a", u"b"}, 1, {u"b", u"a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ItemList list;
        for (const char16_t* t : c.titles) list.Append()->Title = t;
        TwValueList text(GetAnyType());
        ListType()->AppendToList(text, &list, c.flag);
        // Must stop the case on a mismatch, since the loop below indexes c.expected by the count
        // of text.
        ASSERT_EQ(text.Count(), c.expected.size());
        for (uint16_t i = 0; i < text.Count(); ++i) {
            const auto& h = *static_cast<const TwValueHolder*>(text.GetObject(i));
            // The holder's type is settled before its value pointer is cast to UString; a value of
            // another type would be misread.
            ASSERT_EQ(h.GetType(), GetUStringType());
            EXPECT_EQ(*static_cast<const UString*>(h.GetValue()), UString(c.expected[i]));
        }
    }
}

TEST_F(TwPropertySetListTest, PropertyDescriptionsMarkObjects) {
    TwObjectClass* cls = TestItem::Class();
    // An optional type differs from the plain one only in bit 0 of the attributes: 0x13 against
    // 0x12. The flag leaves the attributes of a list alone and changes its type: 0 describes the
    // wrapper interface, 1 a sequence of the element type that the class gives for flag 1.
    const struct {
        const char* what;
        TwNamedObject* type;
        uint8_t flag;
        uint16_t attributes;
        const binding::TypeDescription* roxType;
    } cases[] = {
        {"object by reference", cls, 0, 0x12, binding::XPropertyAccessorType()},
        {"optional object", GetOptionalType(cls), 0, 0x13, binding::XPropertyAccessorType()},
        {"list by reference", GetSequenceType(cls), 0, 0x12, objmodel::XPropertySetListType()},
        {"list by value", GetSequenceType(cls), 1, 0x12, cls->GetRoxType(1)->SequenceType()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        binding::Property p;
        FillRoxProperty(c.type, p, c.flag);
        EXPECT_EQ(p.attributes, c.attributes);
        EXPECT_EQ(p.type, c.roxType);
    }
}

}  // namespace
