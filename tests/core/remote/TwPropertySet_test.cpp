// The property-set wrapper of a typed object: one wrapper per object, the
// property interfaces over it, hidden properties, change events, the object
// dying first, and objects converting to and from anys by reference.
#include "core/remote/TwPropertySet.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/remote/TwPropertySetList.h"
#include "core/remote/TwWrapperContext.h"
#include "core/values/TwStruct.h"
#include "core/values/TwStructClass.h"
#include "core/values/TwStructSide.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "remote_test_fakes.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using remote_test::kCountHandle;
using remote_test::kSecretHandle;
using remote_test::kTitleHandle;
using remote_test::RecordingListener;
using remote_test::TestItem;

using Accessor = Reference<binding::XPropertyAccessor>;

Any StringAny(const char16_t* text) {
    Any a;
    a.SetString(text);
    return a;
}

Any IntAny(int32_t v) {
    Any a;
    a.SetInt32(v);
    return a;
}

// A value that is not a string records a failure but does not end the test; the caller then
// compares whatever s holds.
UString StringOf(const Any& any) {
    UString s;
    EXPECT_TRUE(any.GetString(s));
    return s;
}

// Only name and value are filled in, so a write that uses such a record has to find its property
// by name.
binding::PropertyValue Record(const char16_t* name, Any value) {
    binding::PropertyValue r;
    r.name = name;
    r.value = std::move(value);
    return r;
}

// Keeps the order of the records. The batch tests depend on it, because two records for the same
// property are not treated alike.
binding::Sequence Records(std::initializer_list<binding::PropertyValue> records) {
    binding::Sequence out(binding::PropertyValueType(), records.size());
    size_t i = 0;
    for (const auto& r : records) out.Element<binding::PropertyValue>(i++) = r;
    return out;
}

// Counts how often the wrapper takes its lock.
class CountingLock final : public osl::Lockable {
public:
    void Acquire() override {
        // Counts calls to Acquire alone. TryAcquire passes straight through, so taking the lock
        // that way would not show in the number.
        ++acquired;
        mutex.Acquire();
    }
    bool TryAcquire() override { return mutex.TryAcquire(); }
    bool Release() override { return mutex.Release(); }
    int acquired = 0;
    osl::Mutex mutex;
};

// Each test starts from the same item: Title "first", Count 3, Secret "s3cret". The expected old
// values and the "equal, so no event" cases rest on these.
class TwPropertySetTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestItem::Class();
        item.Title = u"first";
        item.Count = 3;
        item.Secret = u"s3cret";
    }

    // Leaves out the ownership argument of GetWrapper, so the object stays the caller's. That
    // matters for item, which is a member of the fixture and must not be deleted by a wrapper.
    Accessor Wrap(TwObject* object) {
        Accessor out;
        TwPropertySet::GetWrapper(out, nullptr, object);
        return out;
    }

    // Outlives the wrappers, which are locals of the test bodies and are released before the
    // fixture is destroyed.
    TestItem item;
    // Shared by the listeners of a test, so the entries also show the order in which different
    // listeners were told.
    std::vector<std::string> log;
};

TEST_F(TwPropertySetTest, OneWrapperPerObjectUntilItIsReleased) {
    Accessor a = Wrap(&item);
    ASSERT_FALSE(a.IsEmpty());
    // The second request returns a temporary reference to the same wrapper, and dropping it leaves
    // the wrapper alive because a still holds it.
    EXPECT_EQ(Wrap(&item).get(), a.get());
    TwPropertySet* wrapper = TwPropertySet::CastTo(a.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetWrappedObject(), &item);

    // Releases the last reference. The raw pointer wrapper no longer points to a live object after
    // this and is not used again.
    a.Clear();
    EXPECT_EQ(item.GetWrapper(), nullptr);
    const Accessor b = Wrap(&item);
    EXPECT_FALSE(b.IsEmpty());
    EXPECT_EQ(TwPropertySet::CastTo(b.get())->GetWrappedObject(), &item);

    // Starts as a copy of b on purpose: finding it empty afterwards shows that GetWrapper with a
    // null object clears the reference instead of leaving it as it was.
    Accessor none(b);
    TwPropertySet::GetWrapper(none, nullptr, nullptr);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(TwPropertySetTest, CastFindsOnlyLocalWrappers) {
    const Accessor a = Wrap(&item);
    EXPECT_EQ(a->castTo(TwPropertySet::GetStaticClassInfo()), TwPropertySet::CastTo(a.get()));
    EXPECT_EQ(TwPropertySet::GetStaticClassInfo()->name, UString(u"TwPropertySet"));
    std::vector<std::string> unused;
    // A live object of another class: the cast must answer null for it and not take it for a
    // property set.
    const auto other = tools::Make<RecordingListener>("x", unused);
    EXPECT_EQ(TwPropertySet::CastTo(static_cast<binding::XEventListener*>(other.get())), nullptr);
    EXPECT_EQ(TwPropertySet::CastTo(nullptr), nullptr);
}

TEST_F(TwPropertySetTest, TheClassTableGivesTheInterfaceClassAndACastWithoutARecordTheStaticOne) {
    const Accessor a = Wrap(&item);
    const auto table = binding::QueryInterfaceAs<binding::XClassTable>(a.get(), binding::keys::kXClassTable);
    ASSERT_TRUE(table);
    const binding::Sequence classes = table->GetClasses();
    ASSERT_EQ(classes.ElementType(), binding::ClassRecordType());
    ASSERT_EQ(classes.Length(), 1u);
    const binding::ClassRecord* offered = classes.Element<const binding::ClassRecord*>(0);
    EXPECT_EQ(offered, TwPropertySet::GetInterfaceClass());
    // Two records carry the name "TwPropertySet": one for the class table and one for casts. They
    // can only be told apart by address.
    EXPECT_NE(offered, TwPropertySet::GetStaticClassInfo());
    EXPECT_EQ(offered->name, UString(u"TwPropertySet"));
    EXPECT_EQ(offered->base, binding::RemoteObject::StaticClassRecord());
    EXPECT_EQ(offered->interfaces,
              (std::vector<const binding::TypeDescription*>{objmodel::XObjectCopyType(), binding::XPropertyAccessorType(),
                                                            binding::XPropertyCatalogType(),
                                                            binding::XPropertyBatchType()}));

    // Without a record the cast answers the static record, with it the wrapper.
    EXPECT_EQ(binding::ClassRecordOf(a.get()), TwPropertySet::GetStaticClassInfo());
    EXPECT_EQ(a->castTo(TwPropertySet::GetStaticClassInfo()), a->castTo(nullptr));
    // The record offered by the class table does not work for a cast, although its name is the
    // same; only the static record leads to the wrapper.
    EXPECT_EQ(a->castTo(TwPropertySet::GetInterfaceClass()), nullptr);
}

TEST_F(TwPropertySetTest, TheStaticRecordsCreatorMakesAWrapperDeadFromTheStart) {
    // Create has no object to pass on, so the wrapper starts in the state that others reach when
    // their object dies, with the same message on a read.
    const Reference<binding::XInterface> made = TwPropertySet::GetStaticClassInfo()->Create();
    TwPropertySet* wrapper = TwPropertySet::CastTo(made.get());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetWrappedObject(), nullptr);
    try {
        (void)wrapper->GetPropertyValue(u"Title");
        ADD_FAILURE() << "a dead wrapper read a value";
    } catch (const binding::ObjectDisposedException& e) {
        EXPECT_EQ(e.Message(), UString(u"Object died before wrapper"));
    }
    // Reading all values at once gives an empty sequence where a single read throws.
    EXPECT_EQ(wrapper->GetValues().Length(), 0u);
}

TEST_F(TwPropertySetTest, PropertiesReadAndWriteThroughAnys) {
    const Accessor a = Wrap(&item);
    EXPECT_EQ(StringOf(a->GetPropertyValue(u"Title")), UString(u"first"));
    a->SetPropertyValue(u"Count", IntAny(-8));
    EXPECT_EQ(item.Count, -8);

    EXPECT_THROW(a->GetPropertyValue(u"Nope"), binding::UnknownPropertyException);
    EXPECT_THROW(a->SetPropertyValue(u"Nope", IntAny(1)), binding::UnknownPropertyException);
    // The string "9" is not converted to a number. The write is refused as a whole and Count keeps
    // the -8 written before.
    EXPECT_THROW(a->SetPropertyValue(u"Count", StringAny(u"9")), binding::IllegalArgumentException);
    EXPECT_EQ(item.Count, -8);
}

TEST_F(TwPropertySetTest, HiddenPropertiesReadEmptyAndIgnoreSingleWrites) {
    const Accessor a = Wrap(&item);
    EXPECT_TRUE(a->GetPropertyValue(u"Secret").IsVoid());
    // No exception is thrown, so the caller is not told that the value was dropped.
    a->SetPropertyValue(u"Secret", StringAny(u"changed"));
    EXPECT_EQ(item.Secret, UString(u"s3cret"));

    const auto listener = tools::Make<RecordingListener>("secret", log);
    // Adding is accepted without an error, but the listener is not kept; the empty log after the
    // batch write below proves it.
    a->AddChangeListener(u"Secret", listener);
    // A batch write does not test the flag: it writes, and no listener was kept.
    TwPropertySet::CastTo(a.get())->SetPropertyValues(Records({Record(u"Secret", StringAny(u"batch"))}), 0);
    EXPECT_EQ(item.Secret, UString(u"batch"));
    EXPECT_TRUE(log.empty());

    binding::Sequence values;
    // Fills the sequence in handle order, which is why the handles serve as indexes below. A
    // hidden property keeps its place, with its name and a void value, so the length is still 3.
    TwPropertySet::CastTo(a.get())->GetPropertyValues(values, 1);
    ASSERT_EQ(values.Length(), 3u);
    const auto& secret = values.Element<binding::PropertyValue>(kSecretHandle);
    EXPECT_EQ(secret.name, UString(u"Secret"));
    EXPECT_TRUE(secret.value.IsVoid());
    // The record does not repeat its handle: the field stays -1 and only the position tells it.
    EXPECT_EQ(values.Element<binding::PropertyValue>(kTitleHandle).handle, -1);
    EXPECT_EQ(StringOf(values.Element<binding::PropertyValue>(kTitleHandle).value), UString(u"first"));

    // The batch write that peers reach leaves it alone and still writes the rest.
    const Reference<binding::XPropertyBatch> batch =
        binding::QueryInterfaceAs<binding::XPropertyBatch>(a.get(), binding::keys::kXPropertyBatch);
    ASSERT_TRUE(batch);
    // SetValues skips the hidden property without failing, unlike SetPropertyValues above, which
    // wrote it. A record for such a property does not stop the ones after it.
    batch->SetValues(Records({Record(u"Secret", StringAny(u"peer")), Record(u"Title", StringAny(u"peer title"))}));
    EXPECT_EQ(item.Secret, UString(u"batch"));
    EXPECT_EQ(StringOf(a->GetPropertyValue(u"Title")), UString(u"peer title"));
}

TEST_F(TwPropertySetTest, ChangesNotifyNamedListenersBeforeListenersOfAll) {
    const Accessor a = Wrap(&item);
    const auto named = tools::Make<RecordingListener>("named", log);
    const auto all = tools::Make<RecordingListener>("all", log);
    // Registered first, yet told last: the order below comes from the kind of listener, not from
    // the order of registration.
    a->AddChangeListener(u"", all);
    a->AddChangeListener(u"Count", named);
    EXPECT_THROW(a->AddChangeListener(u"Nope", named), binding::UnknownPropertyException);

    a->SetPropertyValue(u"Count", IntAny(3));  // equal: no event
    EXPECT_TRUE(log.empty());
    a->SetPropertyValue(u"Count", IntAny(4));
    const std::vector<std::string> expected{"named Count 1", "all Count 1"};
    EXPECT_EQ(log, expected);
    const binding::PropertyChangeEvent& event = named->events.at(0);
    // The zeros differ from both expected numbers, so a value that was never read out could not
    // pass for 3 or 4.
    int32_t oldValue = 0, newValue = 0;
    EXPECT_TRUE(event.oldValue.GetInt32(oldValue));
    EXPECT_TRUE(event.newValue.GetInt32(newValue));
    EXPECT_EQ(oldValue, 3);
    EXPECT_EQ(newValue, 4);

    // Removes only the registration under "Count". The listener for all properties stays, so the
    // next change makes one entry instead of two.
    a->RemoveChangeListener(u"Count", named);
    log.clear();
    a->SetPropertyValue(u"Count", IntAny(5));
    EXPECT_EQ(log, std::vector<std::string>{"all Count 1"});
}

TEST_F(TwPropertySetTest, BatchWritesNotifyOncePerChangedPropertyHighestHandleFirst) {
    const Accessor a = Wrap(&item);
    const auto all = tools::Make<RecordingListener>("all", log);
    a->AddChangeListener(u"", all);
    TwPropertySet* wrapper = TwPropertySet::CastTo(a.get());
    // The earlier record for Title wins; unknown names and refused values are
    // skipped; Count changes and changes back, so it is not reported.
    wrapper->SetPropertyValues(Records({Record(u"Title", StringAny(u"winner")), Record(u"Nope", IntAny(1)),
                                        Record(u"Count", IntAny(3)), Record(u"Title", StringAny(u"loser")),
                                        Record(u"Count", IntAny(99)), Record(u"Count", StringAny(u"bad")),
                                        Record(u"Secret", StringAny(u"new"))}),
                               0);
    // The result is that of applying the records from last to first: Secret becomes "new", "bad"
    // is refused for Count, Count becomes 99, Title "loser", Count 3 again, Nope is skipped, and
    // Title ends as "winner". The first record for a name therefore has the last word.
    EXPECT_EQ(item.Title, UString(u"winner"));
    EXPECT_EQ(item.Count, 3);
    const std::vector<std::string> expected{"all Secret 2", "all Title 0"};
    EXPECT_EQ(log, expected);
    // Every event carries the final values.
    EXPECT_EQ(StringOf(all->events.at(1).newValue), UString(u"winner"));
    // The old value is the one from before the whole batch; the "loser" in between is seen by no
    // listener.
    EXPECT_EQ(StringOf(all->events.at(1).oldValue), UString(u"first"));
}

TEST_F(TwPropertySetTest, ChangesMadeDirectlyAreToldOncePerPropertyAtEndChange) {
    const Accessor a = Wrap(&item);
    const auto all = tools::Make<RecordingListener>("all", log);
    a->AddChangeListener(u"", all);
    TwPropertySet* wrapper = TwPropertySet::CastTo(a.get());
    {
        // The wrapper's lock is held from BeginChange to EndChange, so the direct writes and the
        // comparison of old and new values belong to one locked span.
        osl::Guard guard(wrapper->GetLock());
        wrapper->BeginChange();
        // These writes go past the wrapper, so nothing is told as they happen. What counts is the
        // difference between BeginChange and EndChange: Title went from "first" to "third" and
        // gives one event in spite of two writes, while Count gives none.
        item.Title = u"second";
        item.Title = u"third";
        item.Count = 3;  // back to what it was
        item.Secret = u"other";
        EXPECT_TRUE(log.empty());
        wrapper->EndChange();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"all Secret 2", "all Title 0"}));
    EXPECT_EQ(StringOf(all->events.at(1).oldValue), UString(u"first"));
    EXPECT_EQ(StringOf(all->events.at(1).newValue), UString(u"third"));

    // A single change tells only when the value differs.
    log.clear();
    TwValueHolder same;
    InsertUString(same, UString(u"third"));
    // Equal to the present Title, so the call ends without an event; the same call with "fourth"
    // below writes and tells once.
    wrapper->ChangePropertyValue(kTitleHandle, same);
    EXPECT_TRUE(log.empty());
    TwValueHolder fresh;
    InsertUString(fresh, UString(u"fourth"));
    wrapper->ChangePropertyValue(kTitleHandle, fresh);
    EXPECT_EQ(item.Title, UString(u"fourth"));
    EXPECT_EQ(log, std::vector<std::string>{"all Title 0"});
}

TEST_F(TwPropertySetTest, ACopyIsIndependentAndGoesWithItsWrapper) {
    const Accessor a = Wrap(&item);
    const Reference<objmodel::XObjectCopy> copier =
        binding::QueryInterfaceAs<objmodel::XObjectCopy>(a.get(), objmodel::ObjectCopyKey());
    ASSERT_TRUE(copier);
    Reference<objmodel::XObjectCopy> copied = copier->CreateCopy();
    Accessor copy = binding::QueryInterfaceAs<binding::XPropertyAccessor>(copied.get(), binding::keys::kXPropertyAccessor);
    // Leaves copy as the only reference, so that clearing it later really releases the copy and
    // its wrapper.
    copied.Clear();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), a.get());
    EXPECT_EQ(StringOf(copy->GetPropertyValue(u"Title")), UString(u"first"));
    copy->SetPropertyValue(u"Title", StringAny(u"copy"));
    EXPECT_EQ(item.Title, UString(u"first"));
    // The independence is tried both ways: first the copy is changed and the original looked at,
    // then the other way round.
    a->SetPropertyValue(u"Title", StringAny(u"original"));
    EXPECT_EQ(StringOf(copy->GetPropertyValue(u"Title")), UString(u"copy"));
    // The copy is not the object's wrapper; releasing it deletes only the copy.
    EXPECT_EQ(Wrap(&item).get(), a.get());
    copy.Clear();
    EXPECT_EQ(item.Title, UString(u"original"));
}

TEST_F(TwPropertySetTest, CatalogueListsPropertiesByName) {
    const Accessor a = Wrap(&item);
    const Reference<binding::XPropertyCatalog> info = a->GetInfo();
    const binding::Sequence props = info->GetProperties();
    ASSERT_EQ(props.Length(), 3u);
    const char16_t* names[] = {u"Count", u"Secret", u"Title"};
    // In name order the handles are not ascending, so a position in the catalogue must not be used
    // as a handle.
    const int32_t handles[] = {kCountHandle, kSecretHandle, kTitleHandle};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(props.Element<binding::Property>(i).name, UString(names[i]));
        EXPECT_EQ(props.Element<binding::Property>(i).handle, handles[i]);
    }
    EXPECT_EQ(info->GetPropertyByName(u"Count").type, binding::Int32Type());
    EXPECT_TRUE(info->HasPropertyByName(u"Secret"));
    EXPECT_FALSE(info->HasPropertyByName(u"Nope"));
    EXPECT_THROW(info->GetPropertyByName(u"Nope"), binding::UnknownPropertyException);

    // A derived wrapper appends its own and sorts again.
    binding::Sequence more(binding::PropertyType(), 4);
    // Slots 0 to 2 are already sorted and "Alarm" is put last. Sorting has to move it to slot 0,
    // which pushes "Title" from 2 to 3.
    for (size_t i = 0; i < 3; ++i) more.Element<binding::Property>(i) = props.Element<binding::Property>(i);
    more.Element<binding::Property>(3).name = u"Alarm";
    TwPropertySet::SortPropertiesByName(more);
    EXPECT_EQ(more.Element<binding::Property>(0).name, UString(u"Alarm"));
    EXPECT_EQ(more.Element<binding::Property>(3).name, UString(u"Title"));
}

TEST_F(TwPropertySetTest, AWrapperOutlivingItsObjectReportsItGone) {
    auto doomed = std::make_unique<TestItem>();
    const Accessor a = Wrap(doomed.get());
    const auto listener = tools::Make<RecordingListener>("l", log);
    TwPropertySet::CastTo(a.get())->addEventListener(listener);
    // The object dies while a still holds the wrapper. Its listeners hear of it at once, before
    // anyone uses the wrapper again.
    doomed.reset();

    EXPECT_EQ(log, std::vector<std::string>{"l disposing"});
    TwPropertySet* wrapper = TwPropertySet::CastTo(a.get());
    EXPECT_EQ(wrapper->GetWrappedObject(), nullptr);
    try {
        a->GetPropertyValue(u"Title");
        FAIL() << "no exception";
    } catch (const binding::ObjectDisposedException& e) {
        EXPECT_EQ(e.Message(), UString(u"Object died before wrapper"));
    }
    EXPECT_THROW(a->SetPropertyValue(u"Title", StringAny(u"x")), binding::ObjectDisposedException);
    // The batch calls do not throw on a dead object: the write is dropped and the read gives an
    // empty sequence. Single reads and writes throw, and the catalogue can still be had.
    wrapper->SetValues(Records({Record(u"Title", StringAny(u"x"))}));
    EXPECT_EQ(wrapper->GetValues().Length(), 0u);
    EXPECT_FALSE(a->GetInfo().IsEmpty());
}

TEST_F(TwPropertySetTest, AnOwningWrapperDeletesItsObject) {
    TwObject::Ptr owned = TestItem::Class()->GetDefaultObject()->Clone();
    static_cast<TestItem*>(owned.get())->Title = u"owned";
    Accessor a;
    // release() gives up the pointer and the last argument, 1, makes the wrapper its owner. From
    // here on only the wrapper may delete the object.
    TwPropertySet::GetWrapper(a, nullptr, owned.release(), 1);
    EXPECT_EQ(StringOf(a->GetPropertyValue(u"Title")), UString(u"owned"));
    a.Clear();  // the sanitizer reports the object if it is not deleted here
}

TEST_F(TwPropertySetTest, EveryAccessTakesTheContextsLock) {
    // Declared before the reference, so it is still there when the wrapper that uses it goes.
    CountingLock lock;
    Accessor a;
    TwPropertySet::GetWrapper(a, lock, &item);
    const int afterCreate = lock.acquired;
    // How often creation takes the lock is left open; the exact count is made from this point: one
    // read and one write must add exactly 2.
    EXPECT_GE(afterCreate, 1);
    a->GetPropertyValue(u"Title");
    a->SetPropertyValue(u"Count", IntAny(11));
    EXPECT_EQ(lock.acquired, afterCreate + 2);
    a.Clear();
}

TEST_F(TwPropertySetTest, ObjectsConvertByReferenceThroughTheirWrapper) {
    TwObjectClass* cls = TestItem::Class();
    Any any;
    // The class works on value pointers, so the object is turned into one with ValueFromObject
    // first. Flag 0 makes the any hold the object's wrapper.
    cls->ToRoxAny(any, cls->ValueFromObject(&item), 0, nullptr);
    ASSERT_EQ(any.Type(), binding::XPropertyAccessorType());
    Reference<binding::XInterface> ref;
    ASSERT_TRUE(any.GetInterface(ref));
    EXPECT_EQ(TwPropertySet::CastTo(ref.get())->GetWrappedObject(), &item);

    // Back from the any: a copy of the wrapped object.
    TwValueHolder back;
    cls->FromRoxAny(back, any, 0);
    ASSERT_EQ(back.GetType(), cls);
    EXPECT_TRUE(cls->Equals(back.GetValue(), cls->ValueFromObject(&item)));
    // A different address with equal content: changing the value read back leaves item alone.
    EXPECT_NE(back.GetValue(), cls->ValueFromObject(&item));
}

// An object whose list of objects most instances leave empty, kept in a
// side block (TwStructSide.h).
struct SideHolder : TwStruct<SideHolder> {
    static constexpr const char16_t* kClassName = u"RemoteTestSideHolder";
    static constexpr uint32_t kClassVersion = 1;
    static TwStructTable<SideHolder> Properties();

    struct Extras {
        TwStructList<TestItem> Children;
    };
    UString Title;
    TwStructSide<Extras> extras;
};

TwStructTable<SideHolder> SideHolder::Properties() {
    // Static, so the rows still exist after the function has returned.
    static constexpr std::array rows{
        TwStructMember<&SideHolder::Title>(u"Title", &GetUStringType),
        TwStructSideMember<&SideHolder::extras, &Extras::Children>(u"Children", &TwStructSequenceType<TestItem>),
    };
    return rows;
}

// A list of objects goes out by reference, for the peer to change: it must
// be the object's own list, never the defaults every object without one
// reads.
TEST_F(TwPropertySetTest, AListInASideBlockGoesOutAsTheObjectsOwn) {
    SideHolder holder;
    const Accessor a = Wrap(&holder);
    // Reading the property is enough to make the side block, as IsMade shows below. A peer could
    // otherwise not be given a list that it may change.
    const Any any = a->GetPropertyValue(u"Children");
    ASSERT_EQ(any.Type(), objmodel::XPropertySetListType());
    Reference<binding::XInterface> ref;
    ASSERT_TRUE(any.GetInterface(ref));
    ASSERT_TRUE(holder.extras.IsMade());
    Reference<objmodel::XPropertySetList> own;
    // Asks for the wrapper of the holder's own list. If the any had carried a wrapper of some
    // other list, the two pointers would differ.
    TwPropertySetList::GetWrapper(own, nullptr, &holder.extras.Edit().Children);
    EXPECT_EQ(static_cast<binding::XInterface*>(own.get()), ref.get());
    // A fresh holder reads its children from the shared defaults. No wrapper may hang on that
    // list, since a change made through one would show in every object without a block.
    EXPECT_EQ(SideHolder().extras.Get().Children.GetWrapperLink(), nullptr);
}

}  // namespace
