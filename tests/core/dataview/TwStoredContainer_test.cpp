// The stored container: numbering and the storage layout, loading (and what
// it refuses to load or overwrite), insert / update / remove with their
// notices, reload, the lock operations, and storage failures that must
// reach the caller.
#include "core/dataview/TwStoredContainer.h"

#include <atomic>
#include <map>
#include <thread>

#include "core/dataview/MatchesQueryFilter.h"
#include "core/dataview/TwStorageProblem.h"
#include "core/dataview/TwStorageStream.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwObjectStream.h"
#include "dataview_test_support.h"
#include "platform/tools/date_time.h"
#include "platform/tools/memory_stream.h"

namespace dataview_test {
namespace {

// Container tests that seed and check the storage directory directly. WriteRecord and the
// fixture's WriteBytes place streams without any container, Insert and UidsInQueryOrder go through
// one, and StreamBytes and Elements show what reached storage. Where a test asks whether something
// was really stored, it opens a second container on the same storage, since the first would answer
// from its own objects.
class StoredContainerTest : public StorageFixture {
protected:
    // A record stream written the way the container writes one.
    void WriteRecord(tools::Storage& storage, const std::string& name, const char16_t* uid, const char16_t* login) {
        // Writes the record as its difference from a default-constructed one. The ASSERT macros
        // here return only from this helper and not from the calling test, so a test goes on after
        // a failed write and shows it again in its own checks.
        DvRecord record;
        record.Uid = U(uid);
        record.Login = U(login);
        DvRecord base;
        tools::Ref<tools::StorageStream> s;
        ASSERT_EQ(storage.OpenStream(name, tools::kStorageWrite, s), tools::kStorageOk);
        TwStorageStream out(s, tools::kStorageWrite);
        ASSERT_TRUE(TwObjectStream::WriteChanges(record, base, out));
        // A stream can still fail when it is closed, so the result of Close counts as part of the
        // write.
        ASSERT_TRUE(out.Close()) << out.GetFailureText();
    }

    // A null uid or login and a priority of 0 are left out of the value list, so they read as "not
    // given" and not as "set to empty". The list is local: a test that wants to see the stamp the
    // container appends must build its own.
    TwObject* Insert(TwStoredContainer& c, const char16_t* uid, const char16_t* login, uint16_t priority = 0) {
        TwPropertyValueList values = Values(uid, login, priority);
        return c.InsertObject(values);
    }

    // Walks an empty query, which visits the objects in the container's own order. Objects marked
    // as removed are still listed until a purge, so callers that removed something must expect
    // those uids too.
    static std::vector<std::string> UidsInQueryOrder(TwStoredContainer& c) {
        std::vector<std::string> uids;
        auto cursor = c.Query(TwPropertySetQuery());
        while (cursor->HasNext()) uids.push_back(Narrow(AsRecord(cursor->Next())->Uid));
        return uids;
    }
};

// With no uid given the container has to make one, and numbering starts at 5 in an empty
// directory. The element is named by the bare number, so storage holds just "5" and the next
// number is 6.
TEST_F(StoredContainerTest, FirstObjectOfEmptyDirectoryIsNumberFive) {
    auto c = Container();
    EXPECT_EQ(c->GetLoadError(), 0u);
    EXPECT_EQ(c->GetNextNumber(), 5);
    RecordingListener listener;
    c->AddListener(&listener);

    TwPropertyValueList values = Values(nullptr, u"ann");
    DvRecord* r = AsRecord(c->InsertObject(values));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->objectNumber, 5);
    EXPECT_EQ(Elements(*root_), std::vector<std::string>{"5"});
    EXPECT_EQ(c->GetNextNumber(), 6);
    // A generated uid of three numbers, and the stamp added to the caller's list.
    EXPECT_EQ(r->Uid.TokenCount(u'/'), 3) << Narrow(r->Uid);
    EXPECT_EQ(Names(values).back(), "LastModified");
    // The uid was generated, so the expected notice is built from the object and not from a
    // literal.
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"inserted:" + Narrow(r->Uid)});
    EXPECT_FALSE(c->HasStorageFailures());
    // The listener is declared after the container and therefore destroyed before it. Removing it
    // here keeps the container from holding a pointer to a dead object, and the other tests with
    // local listeners do the same.
    c->RemoveListener(&listener);
}

// Element "1" holds a perfectly readable record and must still not become an object. The streams
// are written out of order, so the result cannot depend on the order of writing.
TEST_F(StoredContainerTest, LoadSkipsElementOneAndNumbersAfterTheHighest) {
    WriteRecord(*root_, "5", u"u5", u"five");
    WriteRecord(*root_, "9", u"u9", u"nine");
    WriteRecord(*root_, "1", u"u1", u"one");
    ASSERT_TRUE(root_->OpenSubStorage("12", "", tools::kStorageReadWrite));  // a directory, not an object

    auto c = Container();
    EXPECT_EQ(c->GetLoadError(), 0u);
    EXPECT_EQ(c->GetObjectCount(), 2);
    ASSERT_NE(c->FindByUid(U(u"u5")), nullptr);
    EXPECT_EQ(AsRecord(c->FindByUid(U(u"u9")))->objectNumber, 9);
    EXPECT_EQ(c->FindByUid(U(u"u1")), nullptr);
    // Neither the skipped "1" nor the sub-storage "12" counts as a problem: both are passed over
    // without an entry.
    EXPECT_TRUE(c->GetUnreadStreams().empty());
    // The sub-storage "12" keeps its number from new objects too.
    EXPECT_EQ(c->GetNextNumber(), 13);
    EXPECT_EQ(AsRecord(Insert(*c, u"new", u"x"))->objectNumber, 13);
}

// Numbers 5 to 304 are written with 7 broken, which leaves 299 records. "400" then repeats the
// bytes of "6", so its uid "u6" is taken by the time it is read. The next number is 401, because a
// stream that was refused still occupies its number.
TEST_F(StoredContainerTest, ManyStreamsLoadInOrderPastALargeBrokenOne) {
    // More objects than the uid map starts with room for, a broken stream
    // larger than the read buffer is kept at, and a late duplicate uid.
    constexpr int kCount = 300;
    constexpr int kBroken = 7;
    std::vector<std::string> expected;
    for (int number = 5; number < 5 + kCount; ++number) {
        const std::string name = std::to_string(number);
        if (number == kBroken) {
            ASSERT_TRUE(WriteBytes(*root_, name, std::string(100 * 1024, '\xAB')));
            continue;
        }
        const binding::UString uid = U("u" + name);
        WriteRecord(*root_, name, uid.Data(), u"l");
        expected.push_back("u" + name);
    }
    ASSERT_TRUE(WriteBytes(*root_, "400", StreamBytes(*root_, "6")));

    auto c = Container();
    EXPECT_EQ(c->GetLoadError(), 0u);
    // The expected list was filled by counting up, so this also proves numeric order: sorted as
    // text, "10" would come before "5".
    EXPECT_EQ(UidsInQueryOrder(*c), expected);
    for (const std::string& uid : expected) {
        const DvRecord* r = AsRecord(c->FindByUid(U(uid)));
        ASSERT_NE(r, nullptr) << uid;
        // Each uid was made from its stream's name, so a match shows that the index leads to the
        // object read from that very stream and not to a neighbour.
        EXPECT_EQ("u" + std::to_string(r->objectNumber), uid);
    }
    std::map<std::string, uint32_t> unread;
    for (const TwStorageProblem& p : c->GetUnreadStreams()) unread[p.element] = p.code;
    const std::map<std::string, uint32_t> problems{{std::to_string(kBroken), TwStoredContainer::kErrorUnreadable},
                                                   {"400", TwStoredContainer::kErrorDuplicateUid}};
    EXPECT_EQ(unread, problems);
    EXPECT_EQ(c->GetNextNumber(), 401);
}

// An insert whose uid is already live must not create a second object: it returns the same
// pointer, applies the values and reports a change.
TEST_F(StoredContainerTest, InsertWithUidOfLiveObjectUpdatesIt) {
    auto c = Container();
    TwObject* first = Insert(*c, u"u1", u"ann", 1);
    RecordingListener listener;
    c->AddListener(&listener);

    TwObject* again = Insert(*c, u"u1", u"ann", 7);
    EXPECT_EQ(again, first);
    EXPECT_EQ(c->GetObjectCount(), 1);
    EXPECT_EQ(AsRecord(first)->Priority, 7);
    // Both LastModified and Priority changed; no insertion is reported.
    const std::vector<std::string> events = listener.Take();
    ASSERT_EQ(events.size(), 1u);
    // Only the start of the notice and the presence of Priority are tested, so the check does not
    // depend on the order in which the changed names are listed.
    EXPECT_EQ(events[0].rfind("changed:u1:", 0), 0u) << events[0];
    EXPECT_NE(events[0].find("Priority"), std::string::npos);
    c->RemoveListener(&listener);
}

// A query that requires one uid visits only that object, through the
// index, so looking up each of n items costs no pass over all of them; so
// does a query of alternatives that are each a uid's equality (an import's
// lookup of a batch), each object once; any other test of the uid still
// visits every object.
TEST_F(StoredContainerTest, AQueryRequiringAUidVisitsOnlyItsObject) {
    // What is measured is what the cursor hands out, not what matches: the cursor gives
    // candidates, and a query the index cannot narrow yields all three objects. The type kAllTerms
    // requires every term, while 0 makes the terms alternatives.
    auto c = Container();
    for (const char16_t* uid : {u"a", u"b", u"c"}) Insert(*c, uid, u"l");
    const auto visited = [&c](uint16_t type, std::vector<std::pair<uint16_t, const char16_t*>> terms) {
        TwPropertySetQuery query;
        query.Type = type;
        for (const auto& [op, uid] : terms) {
            TwPropertyQuery* term = query.Query.Append();
            term->PropertyName = U(u"Uid");
            term->Operator = op;
            const binding::UString text(uid);
            term->Value.SetValue(&text, GetUStringType());
        }
        std::vector<std::string> uids;
        auto cursor = c->Query(query);
        while (cursor->HasNext()) uids.push_back(Narrow(AsRecord(cursor->Next())->Uid));
        return uids;
    };
    using V = std::vector<std::string>;
    const uint16_t all = TwQueryType::kAllTerms;
    EXPECT_EQ(visited(all, {{TwMatchOp::kEqual, u"b"}}), V{"b"});
    EXPECT_EQ(visited(0, {{TwMatchOp::kEqual, u"b"}}), V{"b"});
    // A required uid that nobody holds visits nothing, and does not fall back to a full walk.
    EXPECT_EQ(visited(all, {{TwMatchOp::kEqual, u"x"}}), V{});
    const V every{"a", "b", "c"};
    // The index knows exact uids only, so a comparison that ignores case, or a negated one as on
    // the next line, cannot use it and visits everything.
    EXPECT_EQ(visited(all, {{TwMatchOp::kEqual | TwMatchOp::kIgnoreCase, u"B"}}), every);
    EXPECT_EQ(visited(all, {{TwMatchOp::kEqual | TwMatchOp::kNot, u"b"}}), every);
    EXPECT_EQ(visited(0, {{TwMatchOp::kEqual, u"a"}, {TwMatchOp::kEqual, u"b"}}), (V{"a", "b"}));
    // "c" is named twice and "x" does not exist, yet "c" comes out once: repeated alternatives are
    // merged and unknown ones add nothing.
    EXPECT_EQ(visited(0, {{TwMatchOp::kEqual, u"c"}, {TwMatchOp::kEqual, u"x"}, {TwMatchOp::kEqual, u"c"}}), V{"c"});
    // One alternative that the index cannot answer spoils the shortcut for the whole query,
    // because an object matching only that one would otherwise be missed.
    EXPECT_EQ(visited(0, {{TwMatchOp::kEqual, u"a"}, {TwMatchOp::kEqual | TwMatchOp::kIgnoreCase, u"B"}}), every);
    // No object can have both uids, but the cursor still offers "a": one required uid is enough to
    // narrow the walk, and the remaining terms are not tested here.
    EXPECT_EQ(visited(all, {{TwMatchOp::kEqual, u"a"}, {TwMatchOp::kEqual, u"b"}}), V{"a"});
}

// Follows one object through its states. Removal deletes the stream but keeps the object, marked,
// under its uid; an insert with that uid revives the same pointer and number; only a purge makes
// the uid unknown. "keep" takes number 5, so "gone" is 6 throughout.
TEST_F(StoredContainerTest, RemoveMarksThenReviveKeepsNumberAndPurgeDeletes) {
    auto c = Container();
    Insert(*c, u"keep", u"k");
    TwObject* gone = Insert(*c, u"gone", u"g");
    RecordingListener listener;
    c->AddListener(&listener);

    // The id passed along plays no part: the object is found by its pointer, as the notice for
    // "gone" shows.
    c->RemoveObject(U(u"ignored id"), gone);
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"removed:gone"});
    EXPECT_EQ(StreamBytes(*root_, "6"), "<none>");
    EXPECT_EQ(c->FindByUid(U(u"gone")), gone);
    EXPECT_TRUE(AsRecord(gone)->removed);
    // Lookup by name passes over a marked object, while lookup by uid and the query still reach
    // it. Code that needs live objects only must check the mark itself after the latter two.
    EXPECT_EQ(c->FindByName(U(u"g")), nullptr);
    EXPECT_EQ(UidsInQueryOrder(*c), (std::vector<std::string>{"keep", "gone"}));
    // A second removal is no second notice.
    c->RemoveObject(U(u""), gone);
    EXPECT_TRUE(listener.Take().empty());

    EXPECT_EQ(Insert(*c, u"gone", u"back"), gone);
    EXPECT_FALSE(AsRecord(gone)->removed);
    EXPECT_EQ(AsRecord(gone)->objectNumber, 6);
    EXPECT_EQ(AsRecord(gone)->Login, U(u"back"));
    EXPECT_NE(StreamBytes(*root_, "6"), "<none>");
    // A revival is announced as an insertion, because listeners were told earlier that the object
    // had been removed.
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"inserted:gone"});

    c->RemoveObject(U(u""), gone);
    c->PurgeRemoved();
    EXPECT_EQ(c->FindByUid(U(u"gone")), nullptr);
    EXPECT_EQ(c->GetObjectCount(), 1);
    EXPECT_EQ(UidsInQueryOrder(*c), std::vector<std::string>{"keep"});
    c->RemoveListener(&listener);
}

// An insert over a removed object makes a new one: what the insert leaves
// out is the class's default, not the removed object's value.
TEST_F(StoredContainerTest, AnInsertOverARemovedObjectKeepsNoneOfItsValues) {
    // The old object had priority 7 and login "g". The insert gives nothing but the uid, so both
    // must fall back to 0 and an empty text, although the pointer and the number 5 are used again.
    auto c = Container();
    TwObject* gone = Insert(*c, u"gone", u"g", 7);
    c->RemoveObject(U(u""), gone);
    ASSERT_TRUE(AsRecord(gone)->removed);

    TwPropertyValueList values;
    Put(values, u"Uid", U(u"gone"));
    EXPECT_EQ(c->InsertObject(values), gone);
    EXPECT_FALSE(AsRecord(gone)->removed);
    EXPECT_EQ(AsRecord(gone)->Priority, 0);
    EXPECT_EQ(AsRecord(gone)->Login, U(u""));
    EXPECT_EQ(AsRecord(gone)->objectNumber, 5);

    // Stored so: a reload reads the new object.
    c.reset();
    // The first container is gone by now, so these values can come only from the stream. A write
    // that left the old priority in place would show here as 7.
    auto reloaded = Container();
    const auto* back = AsRecord(reloaded->FindByUid(U(u"gone")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Priority, 0);
    EXPECT_EQ(back->Login, U(u""));
}

// Passing false skips the marked state, so uid, count and stream go together with no purge needed.
// From then on the object is looked up by uid and its old pointer is left alone.
TEST_F(StoredContainerTest, RemoveWithoutMarkDeletesAtOnce) {
    auto c = Container();
    TwObject* o = Insert(*c, u"u", u"l");
    EXPECT_TRUE(c->RemoveObject(o, false));
    EXPECT_EQ(c->FindByUid(U(u"u")), nullptr);
    EXPECT_EQ(c->GetObjectCount(), 0);
    EXPECT_EQ(Elements(*root_), std::vector<std::string>{});
}

// Deletions leave the rest in order and found by uid, before and after the
// container closes the gaps they left, and through later inserts, renames
// and locks.
TEST_F(StoredContainerTest, DeletionsKeepTheOthersInOrderAndFound) {
    // Runs one container through deletions of different shapes and compares it with a plain list
    // and map after each stage. What is at risk is the link between the uid index and the
    // positions in the object list, which must agree whenever gaps appear or are closed.
    auto c = Container();
    std::vector<std::u16string> uids;
    std::map<std::u16string, TwObject*> objects;
    for (char16_t i = 0; i < 12; ++i) {
        uids.push_back(std::u16string(u"u") + char16_t(u'a' + i));
        objects[uids.back()] = Insert(*c, uids.back().c_str(), u"l");
    }
    // Checks one state from three sides: each expected uid leads to the pointer recorded at its
    // insertion, the query order is the expected one, and the count leaves nothing extra.
    auto check = [&](const std::vector<std::u16string>& expected) {
        std::vector<std::string> order;
        for (const std::u16string& uid : expected) {
            order.push_back(Narrow(U(uid.c_str())));
            EXPECT_EQ(c->FindByUid(U(uid.c_str())), objects[uid]) << order.back();
        }
        EXPECT_EQ(UidsInQueryOrder(*c), order);
        EXPECT_EQ(c->GetObjectCount(), expected.size());
    };
    // One at a time, then many at once through a purge.
    for (size_t i : {size_t{0}, size_t{5}, size_t{11}}) {
        ASSERT_TRUE(c->RemoveObject(objects[uids[i]], false));
        EXPECT_EQ(c->FindByUid(U(uids[i].c_str())), nullptr);
    }
    // Indexes 0, 5 and 11 were the first, a middle and the last of twelve, so "ua", "uf" and "ul"
    // are gone and nine remain.
    check({u"ub", u"uc", u"ud", u"ue", u"ug", u"uh", u"ui", u"uj", u"uk"});
    // Marking five of the nine and purging them together leaves four objects, so most of the
    // original positions are now empty.
    for (const char16_t* uid : {u"ub", u"ud", u"ug", u"ui", u"uk"}) c->RemoveObject(objects[uid], true);
    c->PurgeRemoved();
    check({u"uc", u"ue", u"uh", u"uj"});

    objects[u"new"] = Insert(*c, u"new", u"n");
    TwPropertyValueList rename = Values(u"ue2", nullptr);
    ASSERT_TRUE(c->UpdateObject(objects[u"ue"], rename));
    // A rename keeps the object and its place, so the map gets the same pointer under the new uid.
    // The later expectations list "ue2" where "ue" stood.
    objects[u"ue2"] = objects[u"ue"];
    EXPECT_TRUE(c->LockObject(objects[u"uj"]));
    EXPECT_TRUE(c->RemoveObject(objects[u"uc"], false));
    EXPECT_TRUE(c->RemoveObject(objects[u"uh"], false));
    check({u"ue2", u"uj", u"new"});
    EXPECT_EQ(c->FindByUid(U(u"ue")), nullptr);
    EXPECT_EQ(c->GetLockedObjectCount(), 1);
    // The object is still locked. Deleting it has to take its lock out of the count as well, or
    // the container would count a lock that nobody can release.
    EXPECT_TRUE(c->RemoveObject(objects[u"uj"], false));
    EXPECT_EQ(c->GetLockedObjectCount(), 0);
    check({u"ue2", u"new"});

    auto reloaded = Container();
    EXPECT_EQ(UidsInQueryOrder(*reloaded), (std::vector<std::string>{"ue2", "new"}));
}

// A text several loaded objects hold is kept once from its second reader
// on; objects made after the load get texts of their own.
TEST_F(StoredContainerTest, TextsRepeatedAcrossTheLoadedObjectsAreKeptOnce) {
    // Three streams carry equal login texts. Sharing is checked by comparing the data pointers,
    // since equal contents alone would not tell one kept text from several copies.
    WriteRecord(*root_, "5", u"first-object-uid", u"shared login text");
    WriteRecord(*root_, "6", u"second-object-uid", u"shared login text");
    WriteRecord(*root_, "7", u"third-object-uid", u"shared login text");
    auto c = Container();
    ASSERT_EQ(c->GetObjectCount(), 3);
    const DvRecord* loaded[3];
    for (int i = 0; i < 3; ++i) {
        loaded[i] = AsRecord(c->FindByUid(U(i == 0 ? u"first-object-uid" : i == 1 ? u"second-object-uid"
                                                                                  : u"third-object-uid")));
        ASSERT_NE(loaded[i], nullptr);
        EXPECT_EQ(loaded[i]->Login, U(u"shared login text"));
    }
    // Nothing is claimed about the first object, because sharing starts with the second reader of
    // a text. Only the second and third are bound to point to the same characters.
    EXPECT_EQ(loaded[1]->Login.Data(), loaded[2]->Login.Data());
    EXPECT_NE(loaded[0]->Uid.Data(), loaded[1]->Uid.Data());

    const DvRecord* added = AsRecord(Insert(*c, u"fourth-object-uid", u"shared login text"));
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added->Login.Data(), loaded[1]->Login.Data());
    // Reading after the load shares nothing either.
    DvRecord copy;
    tools::MemoryStream bytes;
    ASSERT_TRUE(TwObjectStream::WriteChanges(*loaded[1], bytes));
    // Writing leaves the position at the end of the memory stream, so it must go back to the start
    // before the record can be read.
    bytes.Seek(0);
    ASSERT_TRUE(TwObjectStream::ReadChanges(copy, bytes));
    EXPECT_EQ(copy.Login, loaded[1]->Login);
    EXPECT_NE(copy.Login.Data(), loaded[1]->Login.Data());
}

// The objects a shared text was first read for may go first: the others
// still read it, and what the load shared is stored and read back as it was.
TEST_F(StoredContainerTest, ASharedTextOutlivesTheObjectsItWasFirstReadFor) {
    // The first two of three objects with the same login are deleted while the third is still in
    // use. The shared characters must belong to whoever still uses them and not to the object that
    // was read first.
    const char16_t* uids[] = {u"first-object-uid", u"second-object-uid", u"third-object-uid"};
    for (int i = 0; i < 3; ++i) WriteRecord(*root_, std::to_string(5 + i), uids[i], u"shared login text");
    {
        auto c = Container();
        ASSERT_EQ(c->GetObjectCount(), 3);
        const DvRecord* last = AsRecord(c->FindByUid(U(uids[2])));
        ASSERT_NE(last, nullptr);
        // Removal without the mark is essential here: a marked object stays in the container and
        // would keep its text alive, so the test would prove nothing.
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(c->RemoveObject(c->FindByUid(U(uids[i])), false));
        EXPECT_EQ(last->Login, U(u"shared login text"));
        EXPECT_EQ(AsRecord(Insert(*c, u"fourth-object-uid", u"shared login text"))->Login, last->Login);
    }
    auto again = Container();
    // The third object survived from the seeded streams and the fourth was inserted with a text of
    // its own. Both must read back alike, since sharing is a matter of memory and not of the
    // stored form.
    ASSERT_EQ(again->GetObjectCount(), 2);
    for (const char16_t* uid : {u"third-object-uid", u"fourth-object-uid"}) {
        const DvRecord* r = AsRecord(again->FindByUid(U(uid)));
        ASSERT_NE(r, nullptr) << Narrow(U(uid));
        EXPECT_EQ(r->Login, U(u"shared login text"));
    }
}

// An update writes the stream even when no value differs, while listeners hear only of real
// changes. The two are checked apart: the stream by deleting it first, the notice by what the
// listener recorded.
TEST_F(StoredContainerTest, UpdateOfEqualValuesStillRewritesTheStream) {
    auto c = Container();
    TwObject* o = Insert(*c, u"u", u"same");
    const tools::DateTime stamp(tools::Date(2001, 2, 3), tools::Time(4, 5, 6));
    struct Case {
        const char* name;
        bool supplyStamp;  // the caller's own, equal to the stored one
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"fresh stamp", false, {"changed:u:LastModified"}},
        {"equal stamp", true, {}},
    };
    RecordingListener listener;
    c->AddListener(&listener);
    // An old stamp first, so that a fresh one always differs from it.
    TwPropertyValueList setStamp;
    Put(setStamp, u"LastModified", stamp);
    ASSERT_TRUE(c->UpdateObject(o, setStamp));
    listener.Take();
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        // The stream is deleted without telling the container, so finding it again after the
        // update proves that a write took place.
        ASSERT_EQ(root_->Remove("5"), tools::kStorageOk);
        TwPropertyValueList values = Values(nullptr, u"same");
        // The stamp is read from the object itself, so it equals the stored one exactly. With the
        // login unchanged too, nothing differs and no notice is expected.
        if (tc.supplyStamp) Put(values, u"LastModified", AsRecord(o)->LastModified);
        EXPECT_TRUE(c->UpdateObject(o, values));
        EXPECT_NE(StreamBytes(*root_, "5"), "<none>");
        EXPECT_EQ(listener.Take(), tc.expected);
    }
    c->RemoveListener(&listener);
}

// A caller's own stamp, down to the fourth part of its time, must be kept and must come back from
// storage unchanged.
TEST_F(StoredContainerTest, SuppliedLastModifiedIsNotRestampedAndSurvivesReload) {
    const tools::DateTime stamp(tools::Date(2001, 2, 3), tools::Time(4, 5, 6, 7));
    {
        auto c = Container();
        TwPropertyValueList values = Values(u"u", u"l");
        Put(values, u"LastModified", stamp);
        TwObject* o = c->InsertObject(values);
        EXPECT_EQ(AsRecord(o)->LastModified, stamp);
        // The three entries are uid, login and the supplied stamp; the priority of 0 was left out.
        // A fourth would mean that the container had added a stamp of its own.
        EXPECT_EQ(values.Count(), 3);  // nothing appended
    }
    auto reloaded = Container();
    EXPECT_EQ(AsRecord(reloaded->FindByUid(U(u"u")))->LastModified, stamp);
}

// A stamp is stored whatever it holds, also the very moment the container
// was opened (the base of its writes has none), and reading never takes the
// clock instead.
TEST_F(StoredContainerTest, EveryStampIsStoredAndReadBack) {
    // A clock that stands still until the test moves it, so that opening the container and
    // stamping the insert fall on exactly the same moment.
    class FixedClock final : public tools::Clock {
    public:
        tools::DateTime Now() const override { return now; }
        tools::DateTime NowUtc() const override { return now; }
        tools::DateTime now{tools::Date(20240305), tools::Time(10, 0)};
    };
    // Puts the system clock back on every way out, including an early return from a failed ASSERT.
    // It is declared after the clock, so it is destroyed first and the global setting does not
    // outlive the object it points to.
    struct ClockInstalled {
        explicit ClockInstalled(const tools::Clock& clock) { tools::SetClock(&clock); }
        ~ClockInstalled() { tools::ResetClock(); }
    };
    FixedClock clock;
    const ClockInstalled installed(clock);
    const tools::DateTime opened = clock.now;
    {
        auto c = Container();
        Insert(*c, u"u", u"l");  // stamped by the clock: the moment of the opening
        EXPECT_EQ(AsRecord(c->FindByUid(U(u"u")))->LastModified, opened);
    }
    // Moves the clock to the next day before loading. Had the stamp been left out as equal to a
    // default, the object would now carry the later time and the last check would fail.
    clock.now = tools::DateTime(tools::Date(20240306), tools::Time(11, 0));
    auto reloaded = Container();
    EXPECT_EQ(AsRecord(reloaded->FindByUid(U(u"u")))->LastModified, opened);
}

TEST_F(StoredContainerTest, ReloadGivesTheSameObjects) {
    std::vector<std::pair<std::string, std::string>> before;  // uid, fields
    // Flattens the fields into one string so that a difference is readable in the failure text.
    // The object number and the raw date and time are included, because a reload must restore them
    // as well.
    auto describe = [](TwObject* o) {
        DvRecord* r = AsRecord(o);
        return Narrow(r->Login) + "|" + std::to_string(r->Priority) + "|" + Narrow(r->Note) + "|" +
               std::to_string(r->objectNumber) + "|" + std::to_string(r->LastModified.GetDate().GetDate()) + "." +
               std::to_string(r->LastModified.GetTime().GetTime());
    };
    {
        auto c = Container();
        Insert(*c, u"a", u"ann", 1);
        TwObject* b = Insert(*c, u"b", u"bob", 2);
        TwObject* d = Insert(*c, u"d", u"dan", 3);
        Insert(*c, u"e", u"eve", 4);
        TwPropertyValueList change = Values(nullptr, nullptr, 9);
        // Text outside ASCII, so that a loss in storing or reading characters would show in the
        // comparison.
        Put(change, u"Note", U(u"ü and ✓"));
        ASSERT_TRUE(c->UpdateObject(b, change));
        c->RemoveObject(U(u""), d);
        auto cursor = c->Query(TwPropertySetQuery());
        while (cursor->HasNext()) {
            TwObject* o = cursor->Next();
            // The removed object is still listed by this container but has no stream left, so it
            // has to be kept out of the list the reload is compared with.
            if (!AsRecord(o)->removed) before.emplace_back(Narrow(AsRecord(o)->Uid), describe(o));
        }
        EXPECT_FALSE(c->HasStorageFailures());
    }
    auto reloaded = Container();
    std::vector<std::pair<std::string, std::string>> after;
    auto cursor = reloaded->Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        TwObject* o = cursor->Next();
        after.emplace_back(Narrow(AsRecord(o)->Uid), describe(o));
    }
    EXPECT_EQ(after, before);
    // The four inserts took 5 to 8. Removing the object with number 7 frees nothing at the top, so
    // the next number after the reload is 9.
    EXPECT_EQ(reloaded->GetNextNumber(), 9);
}

// The stream is replaced by much less data than it held. Old bytes left behind the new end would
// not have to disturb reading, so their absence is tested directly.
TEST_F(StoredContainerTest, RewriteOfShorterObjectLeavesNoTail) {
    auto c = Container();
    TwPropertyValueList values = Values(u"u", u"l");
    Put(values, u"Note", U(std::string(500, 'x')));
    TwObject* o = c->InsertObject(values);
    const size_t longSize = StreamBytes(*root_, "5").size();

    TwPropertyValueList shorter;
    Put(shorter, u"Note", U(u"y"));
    ASSERT_TRUE(c->UpdateObject(o, shorter));
    const std::string bytes = StreamBytes(*root_, "5");
    // The note shrinks from 500 characters to 1. Asking for a drop of more than 400 bytes leaves
    // room for details of the encoding.
    EXPECT_LT(bytes.size() + 400, longSize);
    // The stream holds exactly one change form and nothing after it.
    tools::MemoryStream in(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    DvRecord read;
    ASSERT_TRUE(TwObjectStream::ReadChanges(read, in));
    EXPECT_EQ(read.Note, U(u"y"));
    // Reading stops where the change form ends, so anything remaining here would be left over from
    // the longer write.
    EXPECT_EQ(in.Remaining(), 0u);
}

// A rename moves the index entry: the new uid finds the object and the old one finds nothing. When
// the wanted uid belongs to another object, only the uid is left as it was and the other values
// are still applied.
TEST_F(StoredContainerTest, UpdateThatChangesTheUidMovesTheKeyButNeverOverAnother) {
    auto c = Container();
    TwObject* a = Insert(*c, u"a", u"ann");
    TwObject* b = Insert(*c, u"b", u"bob");
    RecordingListener listener;
    c->AddListener(&listener);

    TwPropertyValueList rename = Values(u"a2", nullptr);
    ASSERT_TRUE(c->UpdateObject(a, rename));
    EXPECT_EQ(c->FindByUid(U(u"a2")), a);
    EXPECT_EQ(c->FindByUid(U(u"a")), nullptr);

    TwPropertyValueList clash = Values(u"a2", u"bobby");
    // The update succeeds although its uid was refused, so a caller cannot tell from the result
    // that the rename did not happen. It shows only in the object and in the notice, which does
    // not name Uid.
    ASSERT_TRUE(c->UpdateObject(b, clash));
    EXPECT_EQ(AsRecord(b)->Uid, U(u"b"));
    EXPECT_EQ(AsRecord(b)->Login, U(u"bobby"));
    EXPECT_EQ(c->FindByUid(U(u"a2")), a);
    const std::vector<std::string> events = listener.Take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].find("Uid"), std::string::npos);
    EXPECT_EQ(events[1].find("Uid"), std::string::npos) << events[1];
    c->RemoveListener(&listener);

    auto reloaded = Container();
    EXPECT_NE(reloaded->FindByUid(U(u"a2")), nullptr);
    EXPECT_EQ(AsRecord(reloaded->FindByUid(U(u"b")))->Login, U(u"bobby"));
}

// A marked object still accepts values in memory and the update returns true, but no stream may be
// written: otherwise the removed object would be alive again after the next load.
TEST_F(StoredContainerTest, UpdateOfRemovedObjectDoesNotBringItsStreamBack) {
    auto c = Container();
    TwObject* o = Insert(*c, u"u", u"l");
    c->RemoveObject(U(u""), o);
    TwPropertyValueList values = Values(nullptr, u"other");
    EXPECT_TRUE(c->UpdateObject(o, values));
    EXPECT_EQ(StreamBytes(*root_, "5"), "<none>");
    auto reloaded = Container();
    EXPECT_EQ(reloaded->GetObjectCount(), 0);
}

TEST_F(StoredContainerTest, FindByNameIsExactAndSkipsRemoved) {
    auto c = Container();
    Insert(*c, u"u1", u"Ann");
    TwObject* second = Insert(*c, u"u2", u"ann");
    TwObject* third = Insert(*c, u"u3", u"ann");
    struct Case {
        const char16_t* login;
        TwObject* expected;
    };
    // Marks the first of the two objects named "ann", so the lookup has to go past it to the
    // third. The capitalised "Ann" is a different name, and "ANN" matches neither.
    c->RemoveObject(U(u""), second);
    const Case cases[] = {{u"ann", third}, {u"Ann", c->FindByUid(U(u"u1"))}, {u"ANN", nullptr}, {u"", nullptr}};
    for (const Case& tc : cases) EXPECT_EQ(c->FindByName(U(tc.login)), tc.expected) << Narrow(U(tc.login));

    auto plain = std::make_unique<TwStoredContainer>(U(u"Plain"), root_->OpenSubStorage("plain"), PlainClass());
    TwPropertyValueList values;
    plain->InsertObject(values);
    // The object was inserted with no values at all. An empty name must not match it, just as the
    // empty login above finds nothing.
    EXPECT_EQ(plain->FindByName(U(u"")), nullptr);
}

// The uids are neither sorted nor reversed, so the walk can match only by following the order of
// insertion.
TEST_F(StoredContainerTest, QueryCursorWalksInsertionOrderUndisturbedByRemoval) {
    auto c = Container();
    for (const char16_t* uid : {u"z", u"m", u"a", u"q"}) Insert(*c, uid, u"l");
    auto cursor = c->Query(TwPropertySetQuery());
    std::vector<std::string> seen;
    while (cursor->HasNext()) {
        TwObject* o = cursor->Next();
        seen.push_back(Narrow(AsRecord(o)->Uid));
        // Marking does not take the object out of the list, so the cursor goes on to the next one.
        // Past the end, Next returns null and does not fail.
        c->RemoveObject(U(u""), o);  // the object handed out may go at once
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"z", "m", "a", "q"}));
    EXPECT_EQ(cursor->Next(), nullptr);
    EXPECT_EQ(UidsInQueryOrder(*c), seen);  // marked, still listed
}

// A handle is the property's place in the class, here 3 for Priority and 4 for Note, and a name
// the class does not have gets -1. Resolving changes the caller's list in place.
TEST_F(StoredContainerTest, ValuesHandlesAndUid) {
    auto c = Container();
    TwObject* o = Insert(*c, u"u", u"ann", 4);

    TwPropertyNameList names;
    for (const char16_t* n : {u"Priority", u"Login", u"NoSuch"}) names.Append()->PropertyName = U(n);
    c->ResolveNameHandles(names);
    EXPECT_EQ(names.At(0)->handle, 3);
    EXPECT_EQ(names.At(2)->handle, -1);
    TwPropertyValueList out;
    c->GetValues(o, names, out);
    // Priority was asked for first but Login comes out first: the result follows the order of the
    // class and not that of the request. The unknown name is dropped without an entry.
    EXPECT_EQ(Names(out), (std::vector<std::string>{"Login", "Priority"}));

    TwPropertyValueList all;
    // An empty name list means every property, not none.
    c->GetValues(o, TwPropertyNameList(), all);
    EXPECT_EQ(all.Count(), RecordClass()->GetPropertyCount());

    TwPropertyValueList unresolved;
    AppendPropertyValue(unresolved, U(u"Note"), TwValueHolder());
    AppendPropertyValue(unresolved, U(u"Nope"), TwValueHolder());
    c->ResolveValueHandles(unresolved);
    EXPECT_EQ(unresolved.At(0)->handle, 4);
    EXPECT_EQ(unresolved.At(1)->handle, -1);

    binding::UString uid;
    EXPECT_TRUE(c->GetUid(o, uid));
    EXPECT_EQ(uid, U(u"u"));
    // An object of an unrelated class, which has no uid to give: the call returns false.
    TwPropertyName notStored;
    EXPECT_FALSE(c->GetUid(&notStored, uid));
}

// All three objects have the same uid, so a container that went by uid alone would change its own
// object when handed a stranger. Belonging is decided by the object itself: one from another
// container and one from no container are both refused.
TEST_F(StoredContainerTest, ObjectsOfOtherContainersAreIgnored) {
    auto c = Container();
    auto other = Container(root_->OpenSubStorage("other"));
    TwObject* mine = Insert(*c, u"same", u"mine");
    TwObject* foreign = Insert(*other, u"same", u"foreign");
    DvRecord loose;
    loose.Uid = U(u"same");

    // The cast gives both list entries the same pointer type, which the braced list needs in order
    // to compile.
    for (TwObject* o : {foreign, static_cast<TwObject*>(&loose)}) {
        TwPropertyValueList values = Values(nullptr, u"changed");
        EXPECT_FALSE(c->UpdateObject(o, values));
        EXPECT_FALSE(c->LockObject(o));
        EXPECT_FALSE(c->RemoveObject(o, true));
    }
    EXPECT_EQ(AsRecord(mine)->Login, U(u"mine"));
    EXPECT_EQ(AsRecord(foreign)->Login, U(u"foreign"));
    EXPECT_FALSE(AsRecord(mine)->removed);
}

// Plays one sequence of locks against a container and two objects; each step relies on the state
// the earlier ones left. Locks do not nest, a locked object blocks the container lock, and a
// locked container blocks object locks.
TEST_F(StoredContainerTest, LockRules) {
    auto c = Container();
    TwObject* a = Insert(*c, u"a", u"a");
    TwObject* b = Insert(*c, u"b", u"b");
    enum Op { LockC, UnlockC, LockA, UnlockA, LockB, UnlockB };
    struct Step {
        Op op;
        bool expected;  // the result of a lock; ignored for unlocks
        // Counts locked objects only. The lock on the container itself leaves it at 0, as the
        // LockC steps near the end show.
        int32_t lockedAfter;
    };
    const Step steps[] = {
        {LockA, true, 1},   {LockA, false, 1},  {LockC, false, 1},  {LockB, true, 2},   {UnlockA, true, 1},
        {UnlockA, true, 1},  // not locked: no effect, the count stays
        {LockC, false, 1},  {UnlockB, true, 0}, {LockC, true, 0},   {LockC, false, 0},  {LockA, false, 0},
        {UnlockC, true, 0}, {LockA, true, 1},
    };
    int index = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(index++);
        // Unlocks return nothing, so the result stays true, which is what the table holds for
        // them.
        bool result = true;
        switch (s.op) {
            case LockC: result = c->LockContainer(); break;
            case UnlockC: c->UnlockContainer(); break;
            case LockA: result = c->LockObject(a); break;
            case UnlockA: c->UnlockObject(a); break;
            case LockB: result = c->LockObject(b); break;
            case UnlockB: c->UnlockObject(b); break;
        }
        EXPECT_EQ(result, s.expected);
        EXPECT_EQ(c->GetLockedObjectCount(), s.lockedAfter);
    }
}

// Once purged, the object can no longer be unlocked by anyone, so the purge must release its lock.
TEST_F(StoredContainerTest, PurgingALockedObjectReleasesItsLock) {
    auto c = Container();
    TwObject* o = Insert(*c, u"u", u"l");
    ASSERT_TRUE(c->LockObject(o));
    c->RemoveObject(U(u""), o);
    c->PurgeRemoved();
    EXPECT_EQ(c->GetLockedObjectCount(), 0);
    // This is the practical effect: a lock still counted would make the container refuse to be
    // locked for good.
    EXPECT_TRUE(c->LockContainer());
}

// Registrations are counted and not merged, but a single removal drops them all. A listener may
// therefore be destroyed after one RemoveListener, however often it was added.
TEST_F(StoredContainerTest, TwoRegistrationsTwoNoticesOneRemovalRemovesBoth) {
    auto c = Container();
    RecordingListener listener;
    c->AddListener(&listener);
    c->AddListener(&listener);
    Insert(*c, u"u", u"l");
    EXPECT_EQ(listener.Take(), (std::vector<std::string>{"inserted:u", "inserted:u"}));
    c->RemoveListener(&listener);
    Insert(*c, u"v", u"l");
    EXPECT_TRUE(listener.Take().empty());
}

TEST_F(StoredContainerTest, LatestListenerHearsFirst) {
    auto c = Container();
    struct Ordered : TwContainerListener {
        Ordered(std::vector<int>& log, int id) : log(log), id(id) {}
        void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) override {}
        void ObjectInserted(TwObject*) override { log.push_back(id); }
        void ObjectRemoved(TwObject*) override {}
        std::vector<int>& log;
        int id;
    };
    std::vector<int> log;
    // The three are registered in the order 1, 2, 3, so a log of 3, 2, 1 shows that notices run
    // from the newest registration to the oldest.
    Ordered first(log, 1), second(log, 2), third(log, 3);
    for (Ordered* l : {&first, &second, &third}) c->AddListener(l);
    Insert(*c, u"u", u"l");
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    for (Ordered* l : {&first, &second, &third}) c->RemoveListener(l);
}

// Listeners come and go on several threads while another thread updates:
// the steady listeners hear every change, and a listener is never called
// once its removal has returned (it is deleted right after, so a late call
// would also show under the address sanitizer).
TEST_F(StoredContainerTest, ListenersComeAndGoOnOtherThreadsDuringUpdates) {
    // Declared before the container and the listeners that refer to it, so it outlives them all.
    // It is atomic because notices arrive on the updating thread while the test's other threads
    // are running.
    std::atomic<int> lateCalls{0};
    struct Counting : TwContainerListener {
        explicit Counting(std::atomic<int>& late) : lateCalls(late) {}
        void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) override {
            if (retired) ++lateCalls;
            ++changes;
        }
        void ObjectInserted(TwObject*) override {}
        void ObjectRemoved(TwObject*) override {}
        std::atomic<int>& lateCalls;
        std::atomic<bool> retired{false};
        std::atomic<int> changes{0};
    };
    constexpr int kUpdates = 200;
    constexpr int kChurners = 4;
    constexpr int kRounds = 300;

    auto c = Container();
    TwObject* o = Insert(*c, u"u", u"l");
    Counting steady1(lateCalls), steady2(lateCalls);
    c->AddListener(&steady1);
    c->AddListener(&steady2);

    std::atomic<bool> stop{false};
    std::vector<std::thread> churners;
    for (int t = 0; t < kChurners; ++t) {
        churners.emplace_back([&] {
            // Runs at least 300 rounds and then goes on until the updater is done, so listeners
            // keep coming and going for the whole series of updates, whichever side is faster.
            for (int i = 0; i < kRounds || !stop; ++i) {
                auto transient = std::make_unique<Counting>(lateCalls);
                c->AddListener(transient.get());
                // Every second round registers twice. The one removal that follows must drop both
                // entries, or the second would point to a listener about to be deleted.
                if (i % 2 == 0) c->AddListener(transient.get());
                c->RemoveListener(transient.get());
                // Set only after RemoveListener has returned. Setting it earlier would count
                // notices that were still allowed to arrive during the removal.
                transient->retired = true;
            }
        });
    }
    std::thread updater([&] {
        for (int i = 1; i <= kUpdates; ++i) {
            // Counts from 1 because the object starts with priority 0. Each value differs from the
            // one before, so each update is a real change and brings exactly one notice, which
            // makes the totals below exact.
            TwPropertyValueList values = Values(nullptr, nullptr, static_cast<uint16_t>(i));
            EXPECT_TRUE(c->UpdateObject(o, values));
        }
        stop = true;
    });
    // The updater must finish first, since it sets the flag that lets the other threads leave
    // their loops.
    updater.join();
    for (std::thread& t : churners) t.join();

    EXPECT_EQ(steady1.changes, kUpdates);
    EXPECT_EQ(steady2.changes, kUpdates);
    EXPECT_EQ(lateCalls, 0);
    c->RemoveListener(&steady1);
    c->RemoveListener(&steady2);
}

// ---- what loading refuses ----

TEST_F(StoredContainerTest, UnreadableStreamsAreKeptAndNeverOverwritten) {
    // One good stream among seven that must be refused. Three kinds of refusal are told apart:
    // content that cannot be read, a uid that is already taken, and a name that is not an object
    // number, such as "05" with its leading zero.
    WriteRecord(*root_, "5", u"good", u"g");
    // A class version with no stored definition: header, then the end mark.
    const std::string unknownVersion("\xE7\x03\x00\x80\x01\x00\x00\x00\xFF\xFF", 10);
    const std::string garbage("\x03\x00\x00\x80\x01\x00\x00\x00\x03\x00\x05", 11);  // handle 3, value cut
    ASSERT_TRUE(WriteBytes(*root_, "6", garbage));
    ASSERT_TRUE(WriteBytes(*root_, "7", unknownVersion));
    ASSERT_TRUE(WriteBytes(*root_, "8", StreamBytes(*root_, "5")));  // the uid of "5" again
    ASSERT_TRUE(WriteBytes(*root_, "05", StreamBytes(*root_, "5")));
    ASSERT_TRUE(WriteBytes(*root_, "notes", StreamBytes(*root_, "5")));
    ASSERT_TRUE(WriteBytes(*root_, "0", StreamBytes(*root_, "5")));
    ASSERT_TRUE(WriteBytes(*root_, "11", std::string()));  // empty
    std::map<std::string, std::string> kept;
    // Keeps the bytes of each refused stream for the comparison in both rounds. "5" is left out
    // because updating its object rewrites it.
    for (const char* name : {"6", "7", "8", "05", "notes", "0", "11"}) kept[name] = StreamBytes(*root_, name);

    const std::map<std::string, uint32_t> expected{
        {"6", TwStoredContainer::kErrorUnreadable},      {"7", TwStoredContainer::kErrorUnreadable},
        {"8", TwStoredContainer::kErrorDuplicateUid},    {"05", TwStoredContainer::kErrorNotObjectStream},
        {"notes", TwStoredContainer::kErrorNotObjectStream}, {"0", TwStoredContainer::kErrorNotObjectStream},
        {"11", TwStoredContainer::kErrorUnreadable},
    };
    // The second round loads what the first one left behind. The object inserted as number 12
    // makes the count 2 and the next number 13, while the refused streams must be reported exactly
    // as before.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto c = Container();
        EXPECT_EQ(c->GetLoadError(), 0u);
        EXPECT_EQ(c->GetObjectCount(), 1 + round);
        std::map<std::string, uint32_t> unread;
        for (const TwStorageProblem& p : c->GetUnreadStreams()) unread[p.element] = p.code;
        EXPECT_EQ(unread, expected);
        // The highest name in use is "11", an empty stream that could not be read. Its number
        // stays taken all the same, so a new object cannot land on it.
        EXPECT_EQ(c->GetNextNumber(), 12 + round);

        // New objects, updates, removals and a retry of everything unsaved
        // leave the unread streams exactly as they were.
        TwObject* added = Insert(*c, round == 0 ? u"r0" : u"r1", u"x");
        EXPECT_EQ(AsRecord(added)->objectNumber, 12 + round);
        TwPropertyValueList values = Values(nullptr, u"changed");
        EXPECT_TRUE(c->UpdateObject(c->FindByUid(U(u"good")), values));
        // Nothing is waiting to be saved, so this returns true: refused streams are not counted as
        // unsaved work.
        EXPECT_TRUE(c->SaveUnsaved());
        for (const auto& [name, bytes] : kept) EXPECT_EQ(StreamBytes(*root_, name), bytes) << name;
    }
}

// A damaged page stops the bulk read of the streams; the container reads the
// rest one by one, so only the stream on that page stays unread.
TEST_F(StoredContainerTest, DamagedStreamIsUnreadAndTheOthersLoad) {
    // Large enough to spill onto overflow pages, and noise, so that its bytes can be found again
    // in the file to be damaged. As element "7" it lies between readable streams, which leaves "8"
    // and "9" to be read after the failure.
    const std::string big = test_support::NoiseBytes(12000);
    for (const char* name : {"5", "6", "8", "9"}) {
        const binding::UString uid = U(std::string("u") + name);
        WriteRecord(*root_, name, uid.Data(), u"l");
    }
    ASSERT_TRUE(WriteBytes(*root_, "7", big));
    // The storage file has to be closed before it is altered from outside, and it is opened again
    // afterwards so that the damage is met by a fresh read.
    root_.Clear();
    ASSERT_TRUE(test_support::DamageOverflowPageOf(folder_ / kPath, big));
    root_ = Open(kPath);
    ASSERT_TRUE(root_->IsOpen()) << root_->GetErrorText();

    auto c = Container();
    EXPECT_EQ(c->GetLoadError(), 0u);
    EXPECT_EQ(UidsInQueryOrder(*c), (std::vector<std::string>{"u5", "u6", "u8", "u9"}));
    ASSERT_EQ(c->GetUnreadStreams().size(), 1u);
    EXPECT_EQ(c->GetUnreadStreams()[0].element, "7");
    // The code is the storage layer's own and not kErrorUnreadable, so a damaged file can be told
    // from a stream whose content makes no sense.
    EXPECT_EQ(c->GetUnreadStreams()[0].code, tools::kErrorDamaged);
    EXPECT_EQ(c->GetNextNumber(), 10);
}

// With a class that is not meant for containers nothing can be stored: loading reports the reason,
// and an insert returns null without creating an element.
TEST_F(StoredContainerTest, ContainerOfAClassThatIsNoContainerObjectRefusesEverything) {
    auto c = Container(root_, GetTwPropertyNameClass());
    EXPECT_EQ(c->GetLoadError(), TwStoredContainer::kErrorNotContainerClass);
    TwPropertyValueList values;
    EXPECT_EQ(c->InsertObject(values), nullptr);
    EXPECT_EQ(Elements(*root_), std::vector<std::string>{});
}

// ---- storage failures reach the caller ----

TEST_F(StoredContainerTest, FailedDirectoryListingStopsLoadingAndRefusesInserts) {
    tools::Ref<tools::Storage> sub = root_->OpenSubStorage("Events");
    ASSERT_TRUE(sub);
    WriteRecord(*sub, "5", u"u5", u"five");
    // The handle to the sub-storage is still held while its directory is deleted under it.
    ASSERT_EQ(root_->Remove("Events"), tools::kStorageOk);  // the walk now fails

    auto c = Container(sub);
    EXPECT_NE(c->GetLoadError(), 0u);
    EXPECT_FALSE(c->GetLoadErrorText().empty());
    TwPropertyValueList values = Values(u"new", u"n");
    // Without a listing the numbers in use are unknown, and a new object might take one that
    // already has a stream. The insert is therefore refused outright, unlike one whose write
    // fails, which keeps its object in memory.
    EXPECT_EQ(c->InsertObject(values), nullptr);
    const std::vector<TwStorageProblem> failures = c->TakeStorageFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].code, TwStoredContainer::kErrorNotLoaded);
    EXPECT_EQ(Elements(*root_), std::vector<std::string>{});
}

// Insert, update and removal are each tried once against storage that cannot be written. Each
// takes effect in memory and reaches the listener, and each leaves one failure behind.
TEST_F(StoredContainerTest, WritesThroughAReadOnlyOpenReportFailure) {
    {
        auto writer = Container();
        Insert(*writer, u"u", u"l");
    }
    tools::Ref<tools::Storage> readOnly = Open(kPath, tools::kStorageRead);
    ASSERT_TRUE(readOnly->IsOpen());
    auto c = Container(readOnly);
    ASSERT_EQ(c->GetObjectCount(), 1);
    RecordingListener listener;
    c->AddListener(&listener);

    TwObject* added = Insert(*c, u"new", u"n");
    ASSERT_NE(added, nullptr);  // in memory, not stored
    TwPropertyValueList values = Values(nullptr, u"other");
    EXPECT_FALSE(c->UpdateObject(c->FindByUid(U(u"u")), values));
    EXPECT_FALSE(c->RemoveObject(added, true));
    // Memory and the levels above agree; storage is behind and says so.
    EXPECT_EQ(listener.Take().size(), 3u);
    const std::vector<TwStorageProblem> failures = c->TakeStorageFailures();
    ASSERT_EQ(failures.size(), 3u);
    for (const TwStorageProblem& f : failures) EXPECT_EQ(f.code, tools::kErrorAccessDenied) << f.element;
    // Three failures but two numbers: 6 failed both when it was inserted and when it was removed,
    // and 5 is the object that was updated.
    EXPECT_EQ(c->GetUnsavedNumbers(), (std::vector<int32_t>{5, 6}));
    // The failures were taken out above, so finding some again afterwards shows that the retry
    // recorded its own.
    EXPECT_FALSE(c->SaveUnsaved());
    EXPECT_TRUE(c->HasStorageFailures());
    c->RemoveListener(&listener);
}

// A removal that was not stored stays marked through a purge, so taking the
// unstored changes back brings the object back.
TEST_F(StoredContainerTest, APurgeKeepsARemovalThatWasNotStored) {
    {
        auto writer = Container();
        Insert(*writer, u"u", u"l");
    }
    auto c = Container(Open(kPath, tools::kStorageRead));
    TwObject* stored = c->FindByUid(U(u"u"));
    ASSERT_NE(stored, nullptr);
    // False means that the stream could not be deleted, not that the removal was refused: the
    // object is marked all the same.
    EXPECT_FALSE(c->RemoveObject(stored, true));
    c->PurgeRemoved();
    EXPECT_EQ(c->FindByUid(U(u"u")), stored);
    EXPECT_TRUE(c->RevertUnsaved());
    // FindByUid also returns marked objects, so it could not show that the mark is gone.
    // FindLiveObject does.
    EXPECT_EQ(c->FindLiveObject(U(u"u")), stored);
    EXPECT_EQ(UidsInQueryOrder(*c), std::vector<std::string>{"u"});
}

TEST_F(StoredContainerTest, FailedWriteIsReportedAndSavedLater) {
    // The container must be opened before the blocking sub-storage is made. Numbers are settled at
    // loading, so it still plans to use 5; opened afterwards, it would see "5" as taken and go on
    // to 6, and the write would not fail.
    auto c = Container();
    // A sub-storage where the next object's stream would go.
    tools::Ref<tools::Storage> blocker = root_->OpenSubStorage("5");
    ASSERT_TRUE(blocker);
    // Gives up the handle at once, so that only the element in storage blocks the write and it can
    // be deleted later.
    blocker.Clear();

    TwObject* o = Insert(*c, u"u", u"l");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(c->GetUnsavedNumbers(), std::vector<int32_t>{5});
    const std::vector<TwStorageProblem> failures = c->TakeStorageFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].element, "5");
    // Taking the failures empties that list but does not settle the object, whose number stays
    // among the unsaved until a write succeeds.
    EXPECT_FALSE(c->HasStorageFailures());

    // Clears the way, after which SaveUnsaved can write the stream under the number the object
    // already has. The fresh container proves that it got there.
    ASSERT_EQ(root_->Remove("5"), tools::kStorageOk);
    EXPECT_TRUE(c->SaveUnsaved());
    EXPECT_TRUE(c->GetUnsavedNumbers().empty());
    auto reloaded = Container();
    EXPECT_NE(reloaded->FindByUid(U(u"u")), nullptr);
}

}  // namespace
}  // namespace dataview_test
