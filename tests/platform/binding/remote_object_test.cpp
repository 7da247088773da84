/*
 * Checks what a reference-counted implementation object promises its callers: answers to interface
 * keys, casts by class record, deletion on the last release, and notice to listeners on dispose.
 * BaseObject and DerivedObject form a class chain with ClassRecord links to match, and the tests
 * reach them both directly and through interface pointers. Outcomes are read back from Count,
 * RefCount, a destroyed flag, or the addresses a RecordingListener stores. ListenerMap is driven
 * on its own at the end, with listeners serving there only as counted references.
 */
#include "platform/binding/remote_object.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/listener_map.h"
#include "platform/binding/marshal.h"
#include "platform/binding/property_set.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace binding;

namespace {

// The literal must parse, because the result is dereferenced during static initialization, before
// any test runs.
const InterfaceId kCalendarId = *InterfaceId::Parse("{E2281880-33D6-11D1-A000-BEAA90559D24}");

// Virtual inheritance leaves one XInterface subobject in a class that joins RemoteObject and
// XCalendar. With two, converting derived.get() to XInterface* in the cast table would be
// ambiguous.
class XCalendar : public virtual XInterface {
public:
    virtual int32_t Count() = 0;
};

// Records: Base <- Derived; Unrelated stands alone.
const ClassRecord kBaseRecord{u"test.Base", RemoteObject::StaticClassRecord(), {}, {}};
const ClassRecord kDerivedRecord{u"test.Derived", &kBaseRecord, {}, {}};
const ClassRecord kUnrelatedRecord{u"test.Unrelated", nullptr, {}, {}};

// Adds one interface to RemoteObject. The optional flag is written by the destructor, so it must
// outlive the object; null means nobody is watching.
class BaseObject : public RemoteObject, public XCalendar {
public:
    static const ClassRecord* StaticClassRecord() { return &kBaseRecord; }
    explicit BaseObject(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~BaseObject() override {
        if (destroyed_) *destroyed_ = true;
    }

    bool queryInterface(InterfaceKey key, Reference<XInterface>& out) override {
        if (key == KeyOf(kCalendarId)) {
            out.Set(static_cast<XCalendar*>(this));
            return true;
        }
        // The base call also settles a miss: it is what clears out for an unknown key, so
        // returning false here instead would leave the caller's old reference in place.
        return RemoteObject::queryInterface(key, out);
    }
    // StaticClassRecord belongs to the class named in the source, while this virtual one reports
    // the object's actual class. A subclass that forgets to override it would pass for a
    // BaseObject in casts.
    const ClassRecord* GetClassRecord() const noexcept override { return &kBaseRecord; }
    int32_t Count() override { return 1; }

private:
    bool* destroyed_;
};

// Inherits queryInterface, so the calendar key is answered by BaseObject's code. Count gives 2
// instead of 1, which lets a test see that a call through a base or interface pointer reached this
// class.
class DerivedObject : public BaseObject {
public:
    static const ClassRecord* StaticClassRecord() { return &kDerivedRecord; }
    const ClassRecord* GetClassRecord() const noexcept override { return &kDerivedRecord; }
    int32_t Count() override { return 2; }
};

TEST(RemoteObject, QueryInterfaceAnswersItsOwnKeysAndFallsBackToTheBase) {
    const Reference<DerivedObject> object = tools::Make<DerivedObject>();
    struct Case {
        InterfaceKey key;
        bool answered;
    };
    const Case kCases[] = {
        {KeyOf(kCalendarId), true},   // the derived class's own
        {keys::kXInterface, true},    // the base's
        {keys::kXComponent, true},    // the base's
        {keys::kXClassTable, true},   // the base's
        {keys::kXPropertyBatch, false},
        {KeyOf(*InterfaceId::Parse("{E2281881-33D6-11D1-A000-BEAA90559D24}")), false},
        {0, false},
    };
    for (const Case& c : kCases) {
        Reference<XInterface> out(static_cast<XCalendar*>(object.get()));  // must be cleared on a miss
        EXPECT_EQ(object->queryInterface(c.key, out), c.answered) << c.key;
        // Had out started empty, the misses would pass even if queryInterface never touched it.
        EXPECT_EQ(static_cast<bool>(out), c.answered) << c.key;
    }
    const Reference<XCalendar> calendar = QueryInterfaceAs<XCalendar>(object.get(), KeyOf(kCalendarId));
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->Count(), 2);
    EXPECT_TRUE(QueryInterfaceAs<XComponent>(object.get(), keys::kXComponent));
    // Answered, but not as the asked-for C++ interface: empty.
    EXPECT_FALSE(QueryInterfaceAs<XPropertyBatch>(object.get(), keys::kXComponent));
    EXPECT_FALSE(QueryInterface(nullptr, keys::kXInterface));
}

TEST(RemoteObject, CastByClassRecordFollowsAncestors) {
    const Reference<DerivedObject> derived = tools::Make<DerivedObject>();
    const Reference<BaseObject> base = tools::Make<BaseObject>();
    struct Case {
        XInterface* object;
        const ClassRecord* record;
        bool casts;
    };
    const Case kCases[] = {
        {derived.get(), &kDerivedRecord, true},
        {derived.get(), &kBaseRecord, true},
        {derived.get(), RemoteObject::StaticClassRecord(), true},
        {derived.get(), &kUnrelatedRecord, false},
        {derived.get(), nullptr, false},
        {base.get(), &kDerivedRecord, false},
        {base.get(), &kBaseRecord, true},
    };
    for (const Case& c : kCases) {
        RemoteObject* r = c.object->castTo(c.record);
        EXPECT_EQ(r != nullptr, c.casts) << (c.record ? binding::Narrow(c.record->name) : "null");
        if (r) {
            // castTo returns a different base of the object, so the pointer is brought back to
            // XInterface before the addresses are compared.
            EXPECT_EQ(dynamic_cast<XInterface*>(r), c.object);
        }
    }
    // Through an interface pointer back to the implementation class.
    XCalendar* calendar = derived.get();
    BaseObject* asBase = CastTo<BaseObject>(calendar);
    ASSERT_NE(asBase, nullptr);
    EXPECT_EQ(asBase->Count(), 2);
    EXPECT_EQ(CastTo<DerivedObject>(static_cast<XCalendar*>(base.get())), nullptr);
    EXPECT_EQ(CastTo<DerivedObject>(nullptr), nullptr);
}

TEST(RemoteObject, TheClassTableGivesTheObjectsRecordWhichStaysInItsProcess) {
    const Reference<DerivedObject> object = tools::Make<DerivedObject>();
    const Reference<XClassTable> table =
        QueryInterfaceAs<XClassTable>(static_cast<XCalendar*>(object.get()), keys::kXClassTable);
    ASSERT_TRUE(table);
    const Sequence classes = table->GetClasses();
    ASSERT_EQ(classes.ElementType(), ClassRecordType());
    ASSERT_EQ(classes.Length(), 1u);
    EXPECT_EQ(classes.Element<const ClassRecord*>(0), &kDerivedRecord);
    // The base answers no cast without a record.
    EXPECT_EQ(ClassRecordOf(static_cast<XCalendar*>(object.get())), nullptr);
    EXPECT_EQ(ClassRecordOf(nullptr), nullptr);

    // A record is an address in this process: it neither leaves nor arrives.
    MemoryMarshalStream out;
    // Caught by hand rather than with EXPECT_THROW because the message is checked too; ADD_FAILURE
    // is reached only if nothing was thrown.
    try {
        WriteSequence(out, classes);
        ADD_FAILURE() << "a class record went out";
    } catch (const RbSystemException& e) {
        EXPECT_NE(std::string(e.what()).find("class record"), std::string::npos) << e.what();
    }
    // A sequence of class records cannot be written, so the bytes of a one-element int32 sequence
    // give the reader something to refuse.
    Sequence numbers(Int32Type(), 1);
    MemoryMarshalStream written;
    WriteSequence(written, numbers);
    MemoryMarshalStream in(written.Bytes());
    Sequence read(ClassRecordType());
    try {
        ReadSequence(in, read);
        ADD_FAILURE() << "a class record came in";
    } catch (const RbSystemException& e) {
        EXPECT_NE(std::string(e.what()).find("class record"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read.Length(), 0u);
}

TEST(RemoteObject, ReferencesCountAndTheLastReleaseDeletes) {
    // Declared outside the block, since the destructor writes it when c lets go at the closing
    // brace.
    bool destroyed = false;
    {
        Reference<BaseObject> a = tools::Make<BaseObject>(&destroyed);
        EXPECT_EQ(a->RefCount(), 1);
        a.Set(a.get());  // the only holder sets what it holds: must not free it first
        EXPECT_EQ(a->RefCount(), 1);
        Reference<BaseObject> b = a;
        EXPECT_EQ(a->RefCount(), 2);
        Reference<XInterface> c;
        c.Set(a.get());
        EXPECT_EQ(a->RefCount(), 3);
        Reference<BaseObject>& same = b;
        b = same;  // self-assignment keeps the count
        EXPECT_EQ(a->RefCount(), 3);
        // A move hands over b's hold without counting: a, c and moved make 3. Clearing a and moved
        // then leaves c alone with 1.
        Reference<BaseObject> moved = std::move(b);
        EXPECT_EQ(moved->RefCount(), 3);
        a.Clear();
        moved = nullptr;
        EXPECT_FALSE(destroyed);
        // CastTo returns a plain pointer, so asking through it adds no holder to the count being
        // read.
        EXPECT_EQ(CastTo<BaseObject>(c.get())->RefCount(), 1);
    }
    EXPECT_TRUE(destroyed);
}

TEST(RemoteObject, CountsFromManyThreadsDeleteExactlyOnce) {
    bool destroyed = false;
    Reference<BaseObject> object = tools::Make<BaseObject>(&destroyed);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The threads share a plain pointer, which stays valid because object keeps its own hold
        // until they are joined. Each of the 80000 rounds adds one reference and drops it, so a
        // lost update would show as a count other than 1.
        threads.emplace_back([raw = object.get()] {
            for (int i = 0; i < 10000; ++i) Reference<XInterface> r(static_cast<XCalendar*>(raw));
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(object->RefCount(), 1);
    object.Clear();
    EXPECT_TRUE(destroyed);
}

// Stores the source's address rather than a reference, so recording does not keep the disposed
// object alive. It records before throwing, so a failing listener still shows that it was told.
class RecordingListener : public RemoteObject, public XEventListener {
public:
    explicit RecordingListener(bool throws = false) : throws_(throws) {}
    void disposing(const EventObject& event) override {
        sources.push_back(event.source.get());
        if (throws_) throw RbSystemException(u"listener failed");
    }
    std::vector<XInterface*> sources;

private:
    bool throws_;
};

TEST(RemoteObject, DisposeTellsEveryListenerOnce) {
    const Reference<BaseObject> object = tools::Make<BaseObject>();
    const Reference<RecordingListener> failing = tools::Make<RecordingListener>(true);
    const Reference<RecordingListener> told = tools::Make<RecordingListener>();
    const Reference<RecordingListener> removed = tools::Make<RecordingListener>();
    object->addEventListener(failing.get());
    object->addEventListener(told.get());
    object->addEventListener(removed.get());
    object->removeEventListener(removed.get());

    object->dispose();
    // The second call must notify nobody; a repeat would put a second entry in the sources
    // compared below.
    object->dispose();
    EXPECT_TRUE(object->IsDisposed());
    XInterface* self = static_cast<XCalendar*>(object.get());
    EXPECT_EQ(failing->sources, std::vector<XInterface*>{self});
    EXPECT_EQ(told->sources, std::vector<XInterface*>{self});  // told despite the one before failing
    EXPECT_TRUE(removed->sources.empty());

    const Reference<RecordingListener> late = tools::Make<RecordingListener>();
    object->addEventListener(late.get());  // after dispose: told at once
    EXPECT_EQ(late->sources.size(), 1u);
}

TEST(ListenerMap, KeepsOrderPerNameAndHandsOutCopies) {
    const Reference<RecordingListener> a = tools::Make<RecordingListener>();
    const Reference<RecordingListener> b = tools::Make<RecordingListener>();
    const Reference<XInterface> ra(static_cast<XEventListener*>(a.get()));
    const Reference<XInterface> rb(static_cast<XEventListener*>(b.get()));
    ListenerMap map;
    // Registered as b, a, b, so that neither sorting nor dropping duplicates could produce the
    // expected list.
    map.Add(u"Title", rb);
    map.Add(u"Title", ra);
    map.Add(u"Title", rb);
    map.Add(u"", ra);
    map.Add(u"Other", nullptr);  // ignored

    ListenerMap::List title = map.Find(u"Title");
    EXPECT_EQ(title, (ListenerMap::List{rb, ra, rb}));
    EXPECT_TRUE(map.Remove(u"Title", rb));  // the first registration only
    EXPECT_EQ(map.Find(u"Title"), (ListenerMap::List{ra, rb}));
    EXPECT_EQ(title.size(), 3u);  // the copy handed out earlier is unchanged
    EXPECT_FALSE(map.Remove(u"Missing", ra));
    EXPECT_FALSE(map.Remove(u"", rb));
    // The names come back sorted, not in the order added, and "Other" is absent because its null
    // listener made no entry.
    EXPECT_EQ(map.Names(), (std::vector<UString>{u"", u"Title"}));
    EXPECT_TRUE(map.Remove(u"", ra));
    // A name goes with its last listener: "" had only ra.
    EXPECT_EQ(map.Names(), (std::vector<UString>{u"Title"}));
    map.Clear();
    EXPECT_TRUE(map.IsEmpty());
    // The copy holds references of its own, one to a and two to b; left filled, it would raise the
    // counts below to 3 and 4.
    title.clear();
    EXPECT_EQ(a->RefCount(), 2);  // a and ra: the map let go of every reference
    EXPECT_EQ(b->RefCount(), 2);
}

}  // namespace
