// Containers opened through a data view: the owner check, queries and
// updates through the layer stack, live query handles, locks and the view
// time zone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDataViewQuery.h"
#include "core/dataview/TwOpenContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwResource.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/remote/TwScheduleUrl.h"
#include "layer_test_support.h"
#include "core/remote/XQueryListener.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "view_test_support.h"

namespace {

using binding::Reference;
using binding::UString;

// Counts its calls; the one numbered holdAt (the first by default) waits at
// the gate, so a live query's creation, or a change it hears of, can be held
// while it runs.
class GatedListener final : public dataview_test::QueryListenerBase {
public:
    // Calls are numbered from 1. With holdAt 2, as in the test of a peer's other writes, the
    // creation's first result passes and the change after it waits.
    explicit GatedListener(int holdAt = 1) : holdAt_(holdAt) {}
    // The call is counted before it waits, so a test thread that returns from
    // calls.WaitFor(holdAt) knows that this call has arrived and is held at the gate. The
    // comparison is for equality, so earlier and later calls pass straight through.
    void updateQuery(const TwPropertySetUpdateList&) override {
        calls.Add();
        if (calls.Get() == holdAt_) gate.Wait();
    }
    test_support::Count calls;
    // A test that opens the gate before it hands the listener over gets a plain call counter that
    // does not hold anything up.
    test_support::Gate gate;

private:
    const int holdAt_;
};

// Two users give the tests an owner and an outsider. Tests change the stored user records directly
// (ReadAccess, IsAdministrator, Designates) to move the line between what b may and may not do.
class ContainersTest : public viewtest::ViewTest {
protected:
    // Users "a" (whose calendar others may not read) and "b"; a view for each.
    void SetUp() override {
        // The order matters: the users are added to the running server, and both must exist before
        // the views can log in as them. A fatal assertion here makes googletest skip the test
        // body.
        ViewTest::SetUp();
        StartServer();
        TwResource* a = AddUser(u"a", u"alice", u"pa");
        ASSERT_NE(a, nullptr);
        // Written straight to the stored record, not through an update. Tests in which b has to
        // get as far as opening a's calendar set it to 1 in the same way.
        a->ReadAccess = 0;
        ASSERT_NE(AddUser(u"b", u"bob", u"pb"), nullptr);
        viewA_ = NewView();
        // One view logs in by uid and the other, below, by login name, so the whole fixture relies
        // on both ways in.
        viewA_->loginByUid(UString(u"a"), UString(u"pa"));
        viewB_ = NewView();
        viewB_->login(UString(u"bob"), UString(u"pb"));
    }
    void TearDown() override {
        // The views are let go before the base class takes down what its own SetUp made. Tests
        // that make further views hold them in locals, which are gone before this runs.
        viewA_.Clear();
        viewB_.Clear();
        ViewTest::TearDown();
    }
    // Waits for the posted requests to finish. It belongs before a look at what a listener heard,
    // after a release whose slot is to be used again, and before a check that something did not
    // happen, since a late request could still prove that check wrong.
    void Idle() { server_->GetScheduler()->WaitUntilIdle(); }

    // Builds a list with exactly one entry. Tests that need a change or a removal take the same
    // list and overwrite Type, so the Uid and Title values stay in it.
    static TwPropertySetUpdateList Insert(const char16_t* uid, const char16_t* title) {
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Uid = UString(uid);
        change->Type = TwContainerLayer::UpdateAdded;
        // The uid goes in twice, as the key of the entry and as a property of the item. Both pairs
        // decay to two character pointers, which gives the braces one element type to loop over.
        for (const auto& [name, text] : {std::pair{u"Uid", uid}, std::pair{u"Title", title}}) {
            TwValueHolder value;
            InsertUString(value, UString(text));
            AppendPropertyValue(change->Values, UString(name), value);
        }
        return changes;
    }
    // Runs a one-time query with an empty filter, so the number of entries is the number of items
    // the view shows. AccessMode is requested although Insert does not supply it; it has to come
    // from the layers named in the path.
    TwPropertySetUpdateList Query(TwDataView& view, const char16_t* path, const char16_t* uid) {
        TwPropertySetUpdateList out;
        view.query(out, UString(path), UString(uid), TwPropertySetQuery(),
                   dataview_test::NameList({u"Title", u"AccessMode"}, false));
        return out;
    }

    // Appends to the first entry, so the list must already hold one, as the lists from Insert do.
    static void Add(TwPropertySetUpdateList& changes, const char16_t* name, const TwValueHolder& value) {
        AppendPropertyValue(changes.At(0)->Values, UString(name), value);
    }
    // The date is written as year, month and day digits, and the time as hour digits followed by
    // six more: 9000000 is 09:00 and 13000000 is 13:00.
    static TwValueHolder Time(uint32_t date, int32_t time) {
        TwValueHolder h;
        InsertDateTime(h, tools::DateTime(tools::Date(date), tools::Time(time)));
        return h;
    }
    // Reads the stored container underneath the layers and the rights, so it shows what was really
    // kept, whoever asks. The result is null when the uid is unknown or the item is not an event.
    // The container itself is not checked, so the user must have one.
    TwEvent* Stored(const char16_t* user, const UString& uid) {
        return dynamic_cast<TwEvent*>(server_->GetBaseContainer(UString(u"Events"), UString(user))->FindByUid(uid));
    }
    // a's daily series "s1" at 09:00-10:00 from 5 January 2026.
    void AddSeries() {
        TwPropertySetUpdateList add = Insert(u"s1", u"Standup");
        Add(add, u"StartDate", Time(20260105, 9000000));
        Add(add, u"EndDate", Time(20260105, 10000000));
        TwRecurrencyList rules;
        // A default recurrency stands for the daily rule. The tests count on it: the occurrences
        // fall on 5, 6 and 7 January, and the third is the one they detach.
        rules.Append(TwRecurrency());
        TwValueHolder held;
        InsertRecurrencyList(held, rules);
        Add(add, u"Recurrencies", held);
        viewA_->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), add);
        Idle();
        // A fatal assertion in a helper leaves the helper but not the test that called it, so a
        // failure here is followed by whatever the test does next.
        ASSERT_NE(Stored(u"a", UString(u"s1")), nullptr);
    }

    Reference<TwDataView> viewA_;
    Reference<TwDataView> viewB_;
};

// A server whose views never all go still lets go of what it removed: after
// a run of removals the removed items are purged while the views stay.
TEST_F(ContainersTest, RemovedItemsArePurgedWhileViewsStay) {
    const UString path(u"Client.Rights.Events"), a(u"a");
    TwPropertySetUpdateList added, removed;
    // Twice the number of marked items the server collects before it purges, so the removals go
    // well past that mark while both views are still open.
    constexpr uint16_t kItems = 2 * TwScheduleServer::kMarkedBeforePurge;
    for (uint16_t i = 0; i < kItems; ++i) {
        const std::u16string uid = u"r" + std::u16string(binding::Wide(std::to_string(i)).View());
        *added.Append() = *Insert(uid.c_str(), u"Gone soon").At(0);
        // A removal needs no values; the uid and the type are enough to name the item.
        TwPropertySetUpdate* remove = removed.Append();
        remove->Uid = UString(uid);
        remove->Type = TwContainerLayer::UpdateRemoved;
    }
    viewA_->updateContainer(path, a, added);
    TwStoredContainer* events = server_->GetBaseContainer(UString(u"Events"), a);
    ASSERT_NE(events, nullptr);
    // Counted without waiting for the scheduler, because an update has been stored by the time it
    // returns. This also proves that there is something to remove.
    ASSERT_EQ(events->GetObjectCount(), kItems);
    viewA_->updateContainer(path, a, removed);
    Idle();
    // The count must reach zero, not merely fall: items that were marked but not yet purged would
    // still show here. The lookup by uid and the query then confirm it from the storage side and
    // from the view side.
    EXPECT_EQ(events->GetObjectCount(), 0);
    EXPECT_EQ(events->FindByUid(UString(u"r0")), nullptr);
    EXPECT_EQ(Query(*viewA_, u"Client.Rights.Events", u"a").Count(), 0);
}

TEST_F(ContainersTest, ForeignCalendarWithoutReadAccessIsDeniedUnlessDesignated) {
    EXPECT_THROW(viewB_->OpenContainer(UString(u"Rights.Events"), UString(u"a")), binding::AccessDeniedException);
    // Asking for the access mode of a calendar that may not be read throws; it does not answer 0.
    // Compare the time zones further down, where a user without rights does get 0.
    EXPECT_THROW(viewB_->getAccessMode(UString(u"Rights.Events"), UString(u"a")), binding::AccessDeniedException);
    EXPECT_THROW(viewB_->lockContainer(UString(u"Events"), UString(u"a")), binding::AccessDeniedException);
    // An unknown owner gives a different exception from a forbidden one, so callers can tell the
    // two apart.
    EXPECT_THROW(viewB_->OpenContainer(UString(u"Rights.Events"), UString(u"nobody")),
                 binding::ContainerNotExistsException);
    // The owner opens his own; the same record comes back the second time.
    auto own = viewA_->OpenContainer(UString(u"Rights.Events"), UString(u"a"));
    // The two paths differ in their layer prefix and still lead to the same record, so the record
    // does not depend on the prefix.
    EXPECT_EQ(viewA_->OpenContainer(UString(u"Client.Rights.Events"), UString(u"a")), own);

    auto* a = dynamic_cast<TwResource*>(Resources().FindByUid(UString(u"a")));
    const UString designate(u"b");
    // Designates holds uids, so this is "b" and not the login name "bob". The change works on the
    // next open without a new login, which also shows that the earlier refusals were not
    // remembered by b's view.
    a->Designates.Insert(0, &designate);
    EXPECT_NE(viewB_->OpenContainer(UString(u"Rights.Events"), UString(u"a")), nullptr);
}

TEST_F(ContainersTest, ChangeOfIdentityDropsCachedContainers) {
    auto first = viewA_->OpenContainer(UString(u"Rights.Events"), UString(u"b"));
    // Logging in again as the same user is enough to drop the records. Without that, rights worked
    // out for an earlier login could outlive it.
    viewA_->loginByUid(UString(u"a"), UString(u"pa"));
    EXPECT_NE(viewA_->OpenContainer(UString(u"Rights.Events"), UString(u"b")), first);
}

TEST_F(ContainersTest, InsertThroughUpdateIsQueriedWithAccessMode) {
    viewA_->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), Insert(u"e1", u"Dentist"));
    Idle();
    const TwPropertySetUpdateList result = Query(*viewA_, u"Client.Rights.Events", u"a");
    ASSERT_EQ(result.Count(), 1);
    EXPECT_EQ(result.At(0)->Type, TwContainerLayer::UpdateAdded);
    EXPECT_EQ(result.At(0)->Uid, UString(u"e1"));
    // Insert sent no AccessMode, so its presence shows that the query passed through the layers
    // and did not just return the stored values.
    EXPECT_NE(FindPropertyValueByName(result.At(0)->Values, UString(u"AccessMode")), nullptr);
    // No prefix names no layer.
    EXPECT_EQ(Query(*viewA_, u"Events", u"a").Count(), 0);
    // The owner gets mode 1 on his own calendar, and the next line checks the same for b, whose
    // read access was not restricted.
    EXPECT_EQ(viewA_->getAccessMode(UString(u"Client.Rights.Events"), UString(u"a")), 1);
    EXPECT_EQ(viewB_->getAccessMode(UString(u"Client.Rights.Events"), UString(u"b")), 1);
}

TEST_F(ContainersTest, WriteContainerFollowsPrefixAndRights) {
    std::shared_ptr<TwOpenContainer> record;
    const UString a(u"a");
    // The owner may write through the bare path as well as through the layered one. Of the four
    // prefixes tried for him, Reminders and Interop give no write container, which is reported as
    // null and not as an exception.
    EXPECT_NE(viewA_->GetWriteContainer(UString(u"Events"), a, false, record), nullptr);
    EXPECT_NE(viewA_->GetWriteContainer(UString(u"Recurring.Client.Rights.Events"), a, false, record), nullptr);
    EXPECT_EQ(viewA_->GetWriteContainer(UString(u"Reminders.Client.Rights.Events"), a, false, record), nullptr);
    EXPECT_EQ(viewA_->GetWriteContainer(UString(u"Interop.Events"), a, false, record), nullptr);
    // b reads a's public calendar but has no full rights on it.
    dynamic_cast<TwResource*>(Resources().FindByUid(a))->ReadAccess = 1;
    // The bare path goes past the rights layer, so b gets nothing there. Through "Rights." he does
    // get a container, but that is no permission yet: a removal sent along that path is still
    // refused, as the test of stored updates shows.
    EXPECT_EQ(viewB_->GetWriteContainer(UString(u"Events"), a, false, record), nullptr);
    EXPECT_NE(viewB_->GetWriteContainer(UString(u"Rights.Events"), a, false, record), nullptr);
}

TEST_F(ContainersTest, LocksAndUnlocks) {
    viewA_->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), Insert(u"e1", u"x"));
    Idle();
    const UString path(u"Client.Rights.Events");
    const UString other(u"Rights.Events");  // the same stored container
    const UString a(u"a");
    const UString e1(u"e1");
    // The steps form one sequence, and each expects the lock state that the earlier ones left.
    // Moving or removing a step changes what the later ones should return.
    struct Step {
        const char* what;
        std::function<bool()> call;
        bool expected;
    };
    TwDataView& v = *viewA_;
    // A second view of the same user, so the unlock from another view tests who holds the lock and
    // not who has rights to the calendar.
    auto second = NewView();
    second->loginByUid(a, UString(u"pa"));
    // Steps around a call without a result return true, so on their own they show just that
    // nothing was thrown. Their effect shows later: after the two object unlocks the container can
    // be locked, and after the container unlock it can be locked again.
    const std::vector<Step> steps = {
        {"lock object", [&] { return v.lockObject(path, a, e1); }, true},
        {"lock it again", [&] { return v.lockObject(other, a, e1); }, false},
        {"lock container while an object is locked", [&] { return v.lockContainer(path, a); }, false},
        {"unlock object from another view", [&] { second->unlockObject(path, a, e1); return true; }, true},
        {"unlock what is not locked", [&] { v.unlockObject(path, a, e1); return true; }, true},
        {"lock container", [&] { return v.lockContainer(path, a); }, true},
        {"lock object in a locked container", [&] { return v.lockObject(path, a, e1); }, false},
        {"unlock container", [&] { v.unlockContainer(path, a); return true; }, true},
        {"lock unknown object", [&] { return v.lockObject(path, a, UString(u"none")); }, false},
        {"lock container again", [&] { return v.lockContainer(path, a); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.call(), step.expected);
    }
    // The last step leaves the container locked and the count is still 0: a lock on the container
    // is not counted as a locked object, and the failed lock of an unknown uid left nothing
    // behind.
    EXPECT_EQ(server_->GetBaseContainer(UString(u"Events"), a)->GetLockedObjectCount(), 0);
    second.Clear();
}

// "Interop" paths are how other servers deliver into any calendar. Their
// account, a technical administrator, passes without the owner's consent;
// anyone else meets the refusals of the calendar's own paths.
TEST_F(ContainersTest, InteropPathsGiveOthersTheRefusalsOfTheirOwnPaths) {
    viewA_->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), Insert(u"e1", u"x"));
    Idle();
    // Clearing IsScheduleableResource makes this a technical account too, but one with an ordinary
    // uid and no administrator flag. It shows that being technical does not by itself open the
    // calendar.
    TwResource* selfMade = AddUser(u"t", u"tech", u"pt");
    selfMade->IsScheduleableResource = 0;
    // Uid and login come from the server's own constants, so the test stays in step with the
    // account the server recognises.
    TwResource* interop = AddUser(TwScheduleServer::kInteroperabilityUid, TwScheduleServer::kInteroperabilityLogin,
                                  u"pi");
    interop->IsScheduleableResource = 0;
    interop->IsSuperAdministrator = 1;
    const UString a(u"a");
    const UString e1(u"e1");
    // Each operation takes the path as an argument, so the same list runs over both paths. Results
    // are thrown away because the loop below checks the refusal alone.
    const std::vector<std::pair<const char*, std::function<void(TwDataView&, const UString&)>>> operations = {
        {"lock container", [&](TwDataView& v, const UString& p) { (void)v.lockContainer(p, a); }},
        {"unlock container", [&](TwDataView& v, const UString& p) { v.unlockContainer(p, a); }},
        {"lock object", [&](TwDataView& v, const UString& p) { (void)v.lockObject(p, a, e1); }},
        {"unlock object", [&](TwDataView& v, const UString& p) { v.unlockObject(p, a, e1); }},
        {"reflect type", [&](TwDataView& v, const UString& p) {
             TwPropertyInfxList out;
             v.reflectType(p, a, out);
         }},
        {"stamp", [&](TwDataView& v, const UString& p) {
             tools::DateTime out;
             v.GetContainerLastModified(out, p, a);
         }},
    };
    auto tech = NewView();
    tech->loginByUid(UString(u"t"), UString(u"pt"));
    // Six operations, two views and two paths make 24 calls, and each of them must be refused. The
    // nested traces name the operation and the path of one that is not.
    for (const auto& [what, call] : operations) {
        SCOPED_TRACE(what);
        for (TwDataView* view : {viewB_.get(), tech.get()}) {
            for (const char16_t* path : {u"Events", u"Interop.Events"}) {
                SCOPED_TRACE(binding::Narrow(UString(path)));
                EXPECT_THROW(call(*view, UString(path)), binding::AccessDeniedException);
            }
        }
    }
    // A refusal must come before the lock is taken. A lock set first and refused afterwards would
    // show up in this count.
    EXPECT_EQ(server_->GetBaseContainer(UString(u"Events"), a)->GetLockedObjectCount(), 0);

    auto delivering = NewView();
    delivering->loginByUid(UString(TwScheduleServer::kInteroperabilityUid), UString(u"pi"));
    // The item and the owner are the same as in the refused calls above; what differs is the
    // account.
    EXPECT_TRUE(delivering->lockObject(UString(u"Interop.Events"), a, e1));
    delivering->unlockObject(UString(u"Interop.Events"), a, e1);
    // The same account is refused on the calendar's own path, so its privilege goes with the
    // Interop prefix and is not a general right to a's calendar.
    EXPECT_THROW((void)delivering->lockObject(UString(u"Events"), a, e1), binding::AccessDeniedException);
}

// An update returns once it is stored, and tells of what was refused, for a
// peer and in the process alike.
TEST_F(ContainersTest, UpdatesAreStoredWhenTheCallReturns) {
    // The argument asks for a view as a peer would use it. The calls below are made both through
    // such a view and through the in-process viewB_, and have to behave alike.
    auto remote = NewView(true);
    remote->login(UString(u"bob"), UString(u"pb"));
    remote->updateContainer(UString(u"Client.Rights.Events"), UString(u"b"), Insert(u"e1", u"Mine"));
    // There is deliberately no Idle between the update and this look at the storage; waiting here
    // would hide an update that returned too early.
    EXPECT_NE(Stored(u"b", UString(u"e1")), nullptr);

    // Into a's calendar: no rights there, nothing stored.
    dynamic_cast<TwResource*>(Resources().FindByUid(UString(u"a")))->ReadAccess = 1;
    // a's calendar is readable by now, so b gets past opening it and what is refused is the write.
    EXPECT_THROW(remote->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), Insert(u"e2", u"Theirs")),
                 binding::AccessDeniedException);
    EXPECT_THROW(viewB_->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), Insert(u"e3", u"x")),
                 binding::AccessDeniedException);
    viewB_->updateContainer(UString(u"Client.Rights.Events"), UString(u"b"), Insert(u"e6", u"Local"));
    EXPECT_NE(Stored(u"b", UString(u"e6")), nullptr);
    // The two checks that follow expect nothing to be there, so requests still under way must
    // finish first or a late write would go unnoticed.
    Idle();
    EXPECT_EQ(Stored(u"a", UString(u"e2")), nullptr);
    EXPECT_EQ(Stored(u"a", UString(u"e3")), nullptr);
    // A path that gives him no write container at all, and a removal of
    // what is not his to remove.
    EXPECT_THROW(remote->updateContainer(UString(u"Reminders.Client.Rights.Events"), UString(u"b"),
                                         Insert(u"e4", u"x")),
                 binding::AccessDeniedException);
    viewA_->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), Insert(u"e5", u"Kept"));
    Idle();
    TwPropertySetUpdateList removal = Insert(u"e5", u"x");
    removal.At(0)->Type = TwContainerLayer::UpdateRemoved;
    // This path does give b a write container, so the refusal has to come from the check of the
    // removal itself.
    EXPECT_THROW(remote->updateContainer(UString(u"Rights.Events"), UString(u"a"), removal),
                 binding::AccessDeniedException);
    ASSERT_NE(Stored(u"a", UString(u"e5")), nullptr);
    // Finding the item is not enough, because a removed item can stay in the container, marked,
    // until it is purged. The flag shows that it was not even marked.
    EXPECT_EQ(Stored(u"a", UString(u"e5"))->removed, 0);
    remote.Clear();
}

// A peer's request whose own work writes through its view (the second half
// of a detached occurrence) does not wait for a request queued behind it.
TEST_F(ContainersTest, ARemoteViewsWorkWritesThroughItWithoutWaiting) {
    AddSeries();
    auto remote = NewView(true);
    remote->loginByUid(UString(u"a"), UString(u"pa"));
    // The series starts on the 5th and repeats daily, so its third occurrence is on the 7th at
    // 09:00.
    const tools::DateTime third(tools::Date(20260107), tools::Time(9000000));
    // The call does two writes: it adds an exception to the series and stores the occurrence as an
    // item of its own under the uid "single". If the second were to wait for a request queued
    // behind the one that is running, the call would not come back and the test would hang here.
    remote->removeRecurrency(UString(u"Recurring.Client.Rights.Events"), UString(u"a"),
                             BuildOccurrenceId(UString(u"s1"), third), UString(u"single"));
    Idle();
    ASSERT_NE(Stored(u"a", UString(u"single")), nullptr);
    // One exception and no more: the detached day has been taken out of the series exactly once.
    EXPECT_EQ(Stored(u"a", UString(u"s1"))->Recurrencies.At(0)->Exceptions.Count(), 1);
    remote.Clear();
}

// A peer's copy, detached occurrence and options are stored when its call
// returns, and a refusal reaches it, as it does a caller in the process.
TEST_F(ContainersTest, APeersOtherWritesAreStoredWhenTheCallReturns) {
    AddSeries();
    const UString path(u"Client.Rights.Events");
    const UString a(u"a");
    auto remote = NewView(true);
    remote->loginByUid(a, UString(u"pa"));
    TwPropertyValueList copyUid;
    TwValueHolder uid;
    InsertUString(uid, UString(u"copy"));
    AppendPropertyValue(copyUid, UString(u"Uid"), uid);

    // A change of the users, held while a live query hears of it, keeps an
    // exclusive request running: the copy waits behind it, and so does the
    // peer.
    const UString users(u"Rights.Resources");
    // Call 1 is the creation's first result and passes; call 2 is the rename and is held.
    Reference<GatedListener> held = tools::Make<GatedListener>(2);
    const int32_t handle =
        viewB_->createQuery(users, UString(), TwPropertySetQuery(), TwPropertyNameList(), held->AsListener());
    // The creation must have delivered before the rename starts, or the numbering of the calls
    // would not tell the two apart.
    held->calls.WaitFor(1);
    TwPropertySetUpdateList rename = Insert(u"a", u"x");
    rename.At(0)->Type = TwContainerLayer::UpdateChanged;
    TwValueHolder name;
    InsertUString(name, UString(u"Alice"));
    AppendPropertyValue(rename.At(0)->Values, UString(u"Name"), name);
    // The update cannot finish while the listener holds it, so it needs a thread of its own; made
    // here, it would block the test before the gate could be opened.
    std::thread renamer([&] { viewA_->updateContainer(users, UString(), rename); });
    held->calls.WaitFor(2);
    // Set after the peer's call has come back, and read by the test thread while the copy is
    // supposed to be waiting.
    std::atomic<bool> returned{false};
    std::thread copier([&] {
        remote->createFromTemplate(path, a, path, a, UString(u"s1"), copyUid);
        returned = true;
    });
    // Gives the copier time to return too early. A slow machine cannot make the next check fail
    // wrongly, because the copy stays blocked until the gate opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An EXPECT and not an ASSERT: leaving the test here would destroy two threads that are still
    // joinable, which ends the process.
    EXPECT_FALSE(returned);
    // This must come before the joins. Both threads are waiting, directly or indirectly, on the
    // gate.
    held->gate.Open();
    copier.join();
    renamer.join();
    EXPECT_NE(Stored(u"a", UString(u"copy")), nullptr);
    viewB_->coreReleaseQuery(handle);

    // Both halves of a detached occurrence.
    const tools::DateTime third(tools::Date(20260107), tools::Time(9000000));
    remote->removeRecurrency(UString(u"Recurring.Client.Rights.Events"), a, BuildOccurrenceId(UString(u"s1"), third),
                             UString(u"single"));
    // No Idle before these two checks, unlike in the previous test: here the point is that both
    // halves are stored when the call returns.
    EXPECT_NE(Stored(u"a", UString(u"single")), nullptr);
    EXPECT_EQ(Stored(u"a", UString(u"s1"))->Recurrencies.At(0)->Exceptions.Count(), 1);

    // bob may not read a's calendar, nor set options.
    auto bob = NewView(true);
    bob->login(UString(u"bob"), UString(u"pb"));
    // bob may read the options, and he offers the very same ones back. Their content therefore
    // gives no reason to refuse them; what is refused is his setting them.
    binding::Sequence options = bob->getOptions();
    EXPECT_THROW(bob->createFromTemplate(path, a, path, a, UString(u"s1"), TwPropertyValueList()),
                 binding::AccessDeniedException);
    EXPECT_THROW(bob->setOptions(options), binding::AccessDeniedException);
    EXPECT_THROW(viewB_->createFromTemplate(path, a, path, a, UString(u"s1"), TwPropertyValueList()),
                 binding::AccessDeniedException);
    EXPECT_THROW(viewB_->setOptions(options), binding::AccessDeniedException);
    Idle();
    // Three items: the series "s1", its copy "copy" and the detached "single". The refused copies
    // added nothing.
    EXPECT_EQ(server_->GetBaseContainer(UString(u"Events"), a)->GetObjectCount(), 3);
    remote.Clear();
    bob.Clear();
}

// Views opening a calendar while another view writes to it: the writer's
// notices reach only levels that are whole, and every write is seen.
TEST_F(ContainersTest, ACalendarOpenedWhileAnotherViewWritesSeesEveryWrite) {
    constexpr int kWrites = 100;
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i) {
            std::u16string uid = u"w";
            // Digits have the same codes in both character types, so widening them one by one is
            // enough: write 12 gets the uid "w12".
            for (const char digit : std::to_string(i)) uid += static_cast<char16_t>(digit);
            viewA_->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), Insert(uid.c_str(), u"Write"));
        }
        // Set after the last update has returned, so when the loop below ends all the writes have
        // been made.
        written = true;
    });
    int opened = 0;
    while (!written) {
        // A new view each time round, since the case under test is the opening of the calendar.
        // What these readers see is not compared, because it depends on how far the writer has
        // got.
        auto reader = NewView();
        reader->loginByUid(UString(u"a"), UString(u"pa"));
        (void)Query(*reader, u"Client.Rights.Events", u"a");
        ++opened;
    }
    writer.join();
    // If the writer had finished before the first round, no view would have been opened during the
    // writes and the test would have shown nothing.
    EXPECT_GT(opened, 0);
    // viewA_ made the writes but queries here for the first time, and it must find every one of
    // them.
    EXPECT_EQ(Query(*viewA_, u"Client.Rights.Events", u"a").Count(), kWrites);
}

TEST_F(ContainersTest, ConversionsWithoutZonesKeepTheTime) {
    const tools::DateTime noon(tools::Date(20260101), tools::Time(12 * 3600));
    // No "UTC" record in this storage: the view shows UTC, by the zone every
    // server means by that name.
    ASSERT_NE(viewA_->GetTimeZone(), nullptr);
    EXPECT_EQ(viewA_->GetTimeZone()->Uid, UString(u"UTC"));
    // With an unknown zone there is nothing to convert by, and the time comes back unchanged in
    // both directions instead of raising an error.
    EXPECT_EQ(viewA_->convertToTimeZone(UString(u"Nowhere"), noon), noon);
    EXPECT_EQ(viewA_->convertFromTimeZone(UString(u"Nowhere"), noon), noon);
}

TEST_F(ContainersTest, SetTimeZoneResetsLiveQuery) {
    viewA_->updateContainer(UString(u"Client.Rights.Events"), UString(u"a"), Insert(u"e1", u"x"));
    Idle();
    Reference<dataview_test::RecordingQueryListener> listener = tools::Make<dataview_test::RecordingQueryListener>();
    const int32_t handle = viewA_->createQuery(UString(u"Client.Rights.Events"), UString(u"a"), TwPropertySetQuery(),
                                               dataview_test::NameList({u"Title"}, false), listener->AsListener());
    EXPECT_EQ(handle, 0);
    Idle();
    // Throws away the results of the creation, so that what is taken later comes from the change
    // of zone alone.
    listener->Take();
    // The zone is unknown here, and the live query is reset all the same.
    viewA_->setTimeZone(UString(u"Nowhere"));
    Idle();
    const auto calls = listener->Take();
    std::vector<uint16_t> types;
    for (const auto& call : calls) {
        // An entry starts with its type number, and stoi stops at the first character that is not
        // part of it. Putting the entries in one list keeps their order but makes the check
        // independent of how they are spread over calls.
        for (const std::string& entry : call) types.push_back(static_cast<uint16_t>(std::stoi(entry)));
    }
    EXPECT_EQ(types, (std::vector<uint16_t>{5, 2, 4}));
    viewA_->coreReleaseQuery(handle);
    Idle();
}

TEST_F(ContainersTest, QueryHandlesAreReusedAfterRelease) {
    Reference<dataview_test::RecordingQueryListener> listener = tools::Make<dataview_test::RecordingQueryListener>();
    auto create = [&] {
        return viewA_->createQuery(UString(u"Client.Rights.Events"), UString(u"a"), TwPropertySetQuery(),
                                   TwPropertyNameList(), listener->AsListener());
    };
    EXPECT_EQ(create(), 0);
    EXPECT_EQ(create(), 1);
    viewA_->coreReleaseQuery(0);
    // The release is finished by a posted request, so the slot can be counted on to be free only
    // after this wait.
    Idle();
    // Handle 1 is still in use, so this shows that the lowest free slot is taken and not the next
    // number.
    EXPECT_EQ(create(), 0);
    // An empty slot posts nothing.
    viewA_->coreReleaseQuery(7);
    // This call throws for such a value, whereas releasing the unused slot 7 just above is passed
    // over quietly.
    EXPECT_THROW(viewA_->ReleaseQueryHandle(0x8005), binding::InvalidValueException);
    Idle();
    viewA_->coreReleaseQuery(0);
    viewA_->coreReleaseQuery(1);
    Idle();
}

TEST_F(ContainersTest, CreateQueryOnAMissingContainerThrowsAndTakesNoHandle) {
    Reference<dataview_test::RecordingQueryListener> listener = tools::Make<dataview_test::RecordingQueryListener>();
    auto create = [&](const char16_t* uid) {
        return viewA_->createQuery(UString(u"Client.Rights.Events"), UString(uid), TwPropertySetQuery(),
                                   TwPropertyNameList(), listener->AsListener());
    };
    // The missing container is reported from the call itself and not later to the listener. The
    // next creation then gets handle 0, so the failed one did not keep a slot.
    EXPECT_THROW(create(u"nobody"), binding::ContainerNotExistsException);
    EXPECT_EQ(create(u"a"), 0);
    Idle();
    viewA_->coreReleaseQuery(0);
    Idle();
}

TEST_F(ContainersTest, CreateFromTemplateCopiesAllButOwnerAndUid) {
    const UString a(u"a");
    const UString path(u"Client.Rights.Events");
    TwPropertySetUpdateList add = Insert(u"t1", u"Template");
    TwParticipant foreign;
    // An owner who is not among the server's users, so his uid cannot turn up in the copy for some
    // other reason.
    foreign.ResourceUid.Set(UString(u"x-elsewhere"));
    TwValueHolder owner;
    InsertParticipant(owner, foreign);
    Add(add, u"Owner", owner);
    TwValueHolder location;
    InsertUString(location, UString(u"Room 4"));
    Add(add, u"Location", location);
    viewA_->updateContainer(path, a, add);
    Idle();
    const TwEvent* stored = Stored(u"a", UString(u"t1"));
    ASSERT_NE(stored, nullptr);
    // Makes sure the template really carries the foreign owner. If storing it had replaced him,
    // the check on the copy at the end would pass without proving anything.
    ASSERT_TRUE(stored->Owner.ResourceUid.IsSet());
    ASSERT_EQ(*stored->Owner.ResourceUid.Get(), UString(u"x-elsewhere"));
    TwStoredContainer* events = server_->GetBaseContainer(UString(u"Events"), a);

    struct Case {
        const char16_t* templateUid;
        const char16_t* newUid;  // nullptr: no "Uid" among the values
        const char16_t* title;   // nullptr: no "Title" among the values
        int added;
    };
    // The order counts: the second case finds its copy as the one item that is neither "t1" nor
    // "c1", so "c1" must be there already and no other unnamed copy may exist.
    const Case cases[] = {
        {u"t1", u"c1", u"Copy", 1},
        {u"t1", nullptr, nullptr, 1},
        {u"none", u"c2", nullptr, 0},  // nothing to copy from: refused, with why
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.newUid != nullptr ? c.newUid : u"(new)")));
        TwPropertyValueList values;
        TwValueHolder holder;
        if (c.title != nullptr) {
            InsertUString(holder, UString(c.title));
            AppendPropertyValue(values, UString(u"Title"), holder);
        }
        if (c.newUid != nullptr) {
            InsertUString(holder, UString(c.newUid));
            AppendPropertyValue(values, UString(u"Uid"), holder);
        }
        const uint16_t before = events->GetObjectCount();
        // A missing template is refused with the same exception as missing rights, and the count
        // below confirms that no half-made item was left behind.
        if (c.added == 0) {
            EXPECT_THROW(viewA_->createFromTemplate(path, a, path, a, UString(c.templateUid), values),
                         binding::AccessDeniedException);
        } else {
            viewA_->createFromTemplate(path, a, path, a, UString(c.templateUid), values);
        }
        Idle();
        ASSERT_EQ(events->GetObjectCount(), before + c.added);
        if (c.added == 0) continue;
        UString copyUid(c.newUid != nullptr ? c.newUid : u"");
        if (c.newUid == nullptr) {
            const TwPropertySetUpdateList all = Query(*viewA_, u"Client.Rights.Events", u"a");
            // No uid was given, so the server had to choose one. It is found by leaving out the
            // two known ones.
            for (uint16_t i = 0; i < all.Count(); ++i) {
                if (all.At(i)->Uid != UString(u"t1") && all.At(i)->Uid != UString(u"c1")) copyUid = all.At(i)->Uid;
            }
            EXPECT_FALSE(copyUid.IsEmpty());
        }
        TwEvent* copy = Stored(u"a", copyUid);
        ASSERT_NE(copy, nullptr);
        // A value in the call takes precedence over the template: the first case gives "Copy", the
        // second falls back to "Template". Location is not given in either case and so must have
        // been copied.
        EXPECT_EQ(copy->Title, UString(c.title != nullptr ? c.title : u"Template"));
        EXPECT_EQ(copy->Location, UString(u"Room 4"));
        // The copy may have no owner or another one; just the template's must not appear. IsSet
        // comes first because the uid is dereferenced after it.
        EXPECT_FALSE(copy->Owner.ResourceUid.IsSet() && *copy->Owner.ResourceUid.Get() == UString(u"x-elsewhere"));
    }
}

TEST_F(ContainersTest, RemoveRecurrencyDetachesOneOccurrence) {
    AddSeries();
    const UString a(u"a");
    const tools::DateTime third(tools::Date(20260107), tools::Time(9000000));
    // The occurrence is named by the series' uid together with its start; the last argument is the
    // uid that the detached item receives.
    viewA_->removeRecurrency(UString(u"Recurring.Client.Rights.Events"), a, BuildOccurrenceId(UString(u"s1"), third),
                             UString(u"single"));
    Idle();
    const TwEvent* single = Stored(u"a", UString(u"single"));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->Recurrencies.Count(), 0);
    // The item starts on the 7th, at the occurrence's own time, and not on the 5th where the
    // series begins. With no recurrency of its own it appears just once.
    EXPECT_EQ(single->StartDate, third);
    EXPECT_EQ(single->Title, UString(u"Standup"));
    const TwEvent* series = Stored(u"a", UString(u"s1"));
    ASSERT_EQ(series->Recurrencies.Count(), 1);
    const TwValueList& exceptions = series->Recurrencies.At(0)->Exceptions;
    ASSERT_EQ(exceptions.Count(), 1);
    // Exceptions are kept as dates without a time. GetObject does not carry the type, so the cast
    // relies on this list holding tools::Date, and the count is asserted first so that entry 0
    // exists.
    EXPECT_EQ(*static_cast<const tools::Date*>(exceptions.GetObject(0)), tools::Date(20260107));
}

TEST_F(ContainersTest, RemoveRecurrencyOfPlainUidExceptsToday) {
    AddSeries();
    // The day is taken before and after the call because midnight may fall in between; either one
    // is then a correct answer.
    const tools::Date before = tools::DateTime::Now().GetDate();
    // A plain uid names no occurrence, so the current day is the one excepted, although the series
    // began on a fixed date.
    viewA_->removeRecurrency(UString(u"Client.Rights.Events"), UString(u"a"), UString(u"s1"), UString(u"copy"));
    Idle();
    const tools::Date after = tools::DateTime::Now().GetDate();
    ASSERT_NE(Stored(u"a", UString(u"copy")), nullptr);
    EXPECT_EQ(Stored(u"a", UString(u"copy"))->Recurrencies.Count(), 0);
    const TwValueList& exceptions = Stored(u"a", UString(u"s1"))->Recurrencies.At(0)->Exceptions;
    ASSERT_EQ(exceptions.Count(), 1);
    const tools::Date day = *static_cast<const tools::Date*>(exceptions.GetObject(0));
    EXPECT_TRUE(day == before || day == after);
}

TEST_F(ContainersTest, DataViewQueryRunsOnce) {
    const UString a(u"a");
    const UString path(u"Client.Rights.Events");
    viewA_->updateContainer(path, a, Insert(u"e1", u"one"));
    viewA_->updateContainer(path, a, Insert(u"e2", u"two"));
    Idle();
    TwDataViewQuery query(Reference<XRemoteScheduleDataView>(viewA_.get()), path, a);
    query.PropertyNames().Append()->PropertyName = UString(u"Title");
    TwValueHolder uid;
    InsertUString(uid, UString(u"e2"));
    // The filter has to let "e2" through and hold back "e1"; the single result below depends on
    // it.
    query.AddFilterTerm(UString(u"Uid"), uid, 2);
    query.Run();
    ASSERT_EQ(query.Result().Count(), 1);
    EXPECT_EQ(query.Result().At(0)->Uid, UString(u"e2"));
    // A second run keeps the first result, though the item changed.
    TwPropertySetUpdateList change = Insert(u"e2", u"changed");
    change.At(0)->Type = TwContainerLayer::UpdateChanged;
    viewA_->updateContainer(path, a, change);
    Idle();
    // Shows that the new title has reached the storage, so the old one found below comes from the
    // kept result and not from a change still on its way.
    ASSERT_EQ(Stored(u"a", UString(u"e2"))->Title, UString(u"changed"));
    query.Run();
    ASSERT_EQ(query.Result().Count(), 1);
    UString title;
    ASSERT_TRUE(ExtractUString(*FindPropertyValueByName(query.Result().At(0)->Values, UString(u"Title")), title));
    EXPECT_EQ(title, UString(u"two"));
}

TEST_F(ContainersTest, AccessModesOfTimeZonesAndBusyRanges) {
    dynamic_cast<TwResource*>(Resources().FindByUid(UString(u"a")))->IsAdministrator = 1;
    dynamic_cast<TwResource*>(Resources().FindByUid(UString(u"a")))->ReadAccess = 1;
    const UString zones(u"Client.Rights.TimeZones");
    // Time zones belong to no user, hence the empty uid. The administrator gets 1, while b, an
    // ordinary user, gets 0 without an exception.
    EXPECT_EQ(viewA_->getAccessMode(zones, UString()), 1);
    EXPECT_EQ(viewB_->getAccessMode(zones, UString()), 0);

    UString url;
    // Busy ranges are addressed by a schedule URL that carries the login name. Opening "alice"
    // this way leads to the container with the uid "a".
    MakeScheduleUrl(url, server_->GetHostName(), server_->GetUrlPort(), UString(u"alice"), UString());
    const UString busy(u"BusyRanges.Client.Rights.BusyRanges");
    EXPECT_EQ(viewB_->OpenContainer(busy, url)->GetContainerUid(), UString(u"a"));
    // Even the user whose ranges they are gets mode 0.
    EXPECT_EQ(viewA_->getAccessMode(busy, url), 0);
    // The bare uid is not accepted on this path, although a user with it exists: the owner must be
    // given as a URL.
    EXPECT_THROW(viewB_->OpenContainer(busy, UString(u"a")), binding::ContainerNotExistsException);
}

TEST_F(ContainersTest, TechnicalAccountQueriesOnlyBusyRanges) {
    TwResource* technical = AddUser(u"t", u"tech", u"pt");
    ASSERT_NE(technical, nullptr);
    technical->IsScheduleableResource = 0;
    // Opens a's calendar to readers, so the refusals below are due to the kind of account and not
    // to a's settings.
    dynamic_cast<TwResource*>(Resources().FindByUid(UString(u"a")))->ReadAccess = 1;
    auto view = NewView();
    view->loginByUid(UString(u"t"), UString(u"pt"));
    // The technical account has no calendar to show even under its own uid, and a readable foreign
    // one is reported as not existing instead of as forbidden.
    EXPECT_THROW(Query(*view, u"Client.Rights.Events", u"t"), binding::ContainerNotExistsException);
    EXPECT_THROW(Query(*view, u"Client.Rights.Events", u"a"), binding::ContainerNotExistsException);
    UString url;
    MakeScheduleUrl(url, server_->GetHostName(), server_->GetUrlPort(), UString(u"alice"), UString());
    // A free/busy query needs a date range.
    const TwPropertySetQuery range = dataview_test::BusyRangeQuery(20260101u, 20260102u);
    TwPropertySetUpdateList ranges;
    // Checks that the query is let through; the ranges themselves are not looked at.
    EXPECT_NO_THROW(view->query(ranges, UString(u"BusyRanges.Client.Rights.BusyRanges"), url, range,
                                TwPropertyNameList()));
    view.Clear();
}

TEST_F(ContainersTest, ConversionsBetweenTwoZones) {
    AddFixedZone(u"UTC", 0);
    // The offset is in seconds: 3600 puts this zone one hour ahead, so 12:00 in UTC is 13:00 here.
    AddFixedZone(u"plus1", 3600);
    viewA_->setTimeZone(UString(u"UTC"));
    Idle();
    ASSERT_NE(viewA_->GetTimeZone(), nullptr);
    const tools::DateTime noon(tools::Date(20260101), tools::Time(12000000));
    const tools::DateTime one(tools::Date(20260101), tools::Time(13000000));
    // The conversion goes from the view's zone to the named one, and convertFromTimeZone goes
    // back. With the view in UTC, noon becomes 13:00 and 13:00 becomes noon again.
    EXPECT_EQ(viewA_->convertToTimeZone(UString(u"plus1"), noon), one);
    EXPECT_EQ(viewA_->convertFromTimeZone(UString(u"plus1"), one), noon);
    EXPECT_EQ(viewA_->convertToTimeZone(UString(u"Nowhere"), noon), noon);
    // In the other zone the roles turn round.
    viewA_->setTimeZone(UString(u"plus1"));
    Idle();
    EXPECT_EQ(viewA_->convertToTimeZone(UString(u"UTC"), one), noon);
    EXPECT_EQ(viewA_->convertFromTimeZone(UString(u"UTC"), noon), one);
}

TEST_F(ContainersTest, ReleaseCancelsAWaitingCreation) {
    // An exclusive request holds back everything posted after it.
    test_support::Gate hold;
    test_support::Count started;
    TwRequest::Post(reqtest::MakeOwned(*server_->GetScheduler(), reqtest::Shape(reqtest::kExcl, 99),
                                       [&](reqtest::LambdaRequest&) {
                                           // Reports first and then waits, so the test can tell
                                           // that the request is running. The lambda refers to
                                           // locals of the test, which stay alive past the Idle
                                           // below.
                                           started.Add();
                                           hold.Wait();
                                       }));
    // The creation must be posted after the exclusive request has started, or it could run before
    // it and would not be waiting when it is released.
    started.WaitFor(1);
    Reference<GatedListener> listener = tools::Make<GatedListener>();
    // Opened in advance so that this listener does not block; here it is used for its count.
    listener->gate.Open();
    const UString path(u"Client.Rights.Events");
    const int32_t handle =
        viewA_->createQuery(path, UString(u"a"), TwPropertySetQuery(), TwPropertyNameList(), listener->AsListener());
    // The handle was given out at once, although the creation is still in the queue, so it can be
    // released before the query exists.
    viewA_->coreReleaseQuery(handle);
    hold.Open();
    Idle();
    // The cancelled creation must not deliver even its first result.
    EXPECT_EQ(listener->calls.Get(), 0);
    // Getting the same handle again shows that the cancelled creation gave its slot back.
    EXPECT_EQ(viewA_->createQuery(path, UString(u"a"), TwPropertySetQuery(), TwPropertyNameList(),
                                  listener->AsListener()),
              handle);
    Idle();
    viewA_->coreReleaseQuery(handle);
    Idle();
}

TEST_F(ContainersTest, ReleaseDuringCreationDropsTheNewQuery) {
    Reference<GatedListener> listener = tools::Make<GatedListener>();
    const UString path(u"Client.Rights.Events");
    const int32_t handle =
        viewA_->createQuery(path, UString(u"a"), TwPropertySetQuery(), TwPropertyNameList(), listener->AsListener());
    // The first result is being delivered: the creation runs.
    listener->calls.WaitFor(1);
    // Returns while the creation is still held in the listener. The query is not complete yet, so
    // the creation itself has to notice the release when it goes on.
    viewA_->coreReleaseQuery(handle);
    listener->gate.Open();
    Idle();
    // The query was not kept: later changes reach nobody, and the slot is free.
    viewA_->updateContainer(path, UString(u"a"), Insert(u"e1", u"x"));
    Idle();
    // Still the one call that was held: the insert would have made it two if the query had been
    // kept.
    EXPECT_EQ(listener->calls.Get(), 1);
    // A fresh listener with its gate open, so that the count of the old one stays meaningful and
    // the new creation is not held.
    Reference<GatedListener> next = tools::Make<GatedListener>();
    next->gate.Open();
    EXPECT_EQ(viewA_->createQuery(path, UString(u"a"), TwPropertySetQuery(), TwPropertyNameList(), next->AsListener()),
              handle);
    Idle();
    viewA_->coreReleaseQuery(handle);
    Idle();
}

}  // namespace
