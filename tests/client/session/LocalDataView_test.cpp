/*
 * Exercises a LocalDataView over a connection that can be made to fail, and checks what callers
 * see when the server view behind it dies. A call on a dead view makes the local view open a new
 * one, log in by uid, reopen its queries and repeat the call. Reconnections are limited to one per
 * interval; a further failure within it gives reads their default answer, while changes that were
 * not stored raise. The fixture logs one user in, and the tests break the newest server view
 * through link_->Last(), then count opens and calls. Record changes arrive through the GUI loop,
 * so tests that wait for them must run it.
 */
#include "client/session/LocalDataView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/session/TwCantConnectException.h"
#include "client/session/TwContainerUpdates.h"
#include "core/items/TwEvent.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "local_view_test_support.h"
#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"

namespace {

using namespace ldvtest;
using binding::UString;

const UString kEvents(u"Client.Rights.Events");
// The uid of the user that SetUp logs in, so the events used here are in her own calendar.
const UString kOwner(u"u1");

// Gives each test a running server, one user and a logged-in local view whose user record has
// finished loading.
class LocalDataViewTest : public LocalViewTest {
protected:
    // The user view applies its live changes on the GUI thread: this one.
    static void SetUpTestSuite() { gui::test::Enable(); }

    // The user has to exist before the login. The first server view is opened here, so
    // link_->opens is already 1 when a test begins.
    void SetUp() override {
        LocalViewTest::SetUp();
        StartServer();
        AddUser(u"u1", u"one", u"Secret");
        link_ = std::make_shared<FakeConnection>(server_.get());
        local_ = Connect(link_);
        local_->login(UString(u"one"), UString(u"Secret"));
        // The user view's live query has loaded.
        gui::Application::RunUntil([&] { return local_->GetUserViewLoads() > 0; });
    }
    // The view goes first, then the connection, and both before the base class tears down, because
    // the connection was given only a bare pointer to the server.
    void TearDown() override {
        local_.Clear();
        link_.reset();
        DrainUserViews();
        LocalViewTest::TearDown();
    }

    // Returns the client handle, which the local view assigns itself and keeps valid across
    // reconnections.
    int32_t OpenEvents(TypeListener& listener) {
        return local_->createQuery(kEvents, kOwner, TwPropertySetQuery(), TwPropertyNameList(),
                                   listener.AsListener());
    }
    // Goes through the local view, so on a dead server view this call itself sets off the
    // reconnection. A result of 0 can mean an empty calendar or a read that fell back to its
    // default.
    size_t CountEvents() {
        TwPropertySetUpdateList found;
        local_->query(found, kEvents, kOwner, TwPropertySetQuery(), TwPropertyNameList());
        return found.Count();
    }
    static TwEvent Event(const char16_t* title) {
        TwEvent event;
        event.Title = UString(title);
        return event;
    }

    // The local view does not keep the connection alive: a test below lets this go and expects it
    // to be destroyed at once.
    std::shared_ptr<FakeConnection> link_;
    binding::Reference<LocalDataView> local_;
};

TEST_F(LocalDataViewTest, LoginKeepsTheUsersRecordAndTheFirstCredentials) {
    const std::shared_ptr<const TwResource> user = local_->GetUser();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Uid, UString(u"u1"));
    EXPECT_EQ(user->Login, UString(u"one"));
    // The record handed to callers carries no password, although the user was added with one.
    EXPECT_TRUE(user->Password.IsEmpty());
    EXPECT_TRUE(local_->IsLoggedIn());

    // A second login uses the first name and password, and closes the first
    // user view's live query.
    local_->login(UString(u"other"), UString(u"wrong"));
    // The second login stays on the same server view, so the release of the old live query is
    // counted there.
    EXPECT_EQ(link_->Last().CountOf("coreReleaseQuery"), 1u);
    ASSERT_NE(local_->GetUser(), nullptr);
    EXPECT_EQ(local_->GetUser()->Login, UString(u"one"));
}

// With 0, 1 and 2 open, releasing 1 makes the next query take 1 and not 3. Handles are therefore
// reused, and a caller must not hold on to one it has released.
TEST_F(LocalDataViewTest, ClientHandlesReuseTheFirstFreeSlot) {
    auto a = tools::Make<TypeListener>();
    EXPECT_EQ(OpenEvents(*a), 0);
    EXPECT_EQ(OpenEvents(*a), 1);
    EXPECT_EQ(OpenEvents(*a), 2);
    local_->coreReleaseQuery(1);
    EXPECT_EQ(OpenEvents(*a), 1);
    for (int32_t h : {0, 1, 2}) local_->coreReleaseQuery(h);
}

TEST_F(LocalDataViewTest, AReconnectionResetsEveryQueryAndRepeatsTheCall) {
    InsertContainerItem(*local_, kEvents, kOwner, Event(u"standup"));
    auto first = tools::Make<TypeListener>();
    auto second = tools::Make<TypeListener>();
    const int32_t h0 = OpenEvents(*first);
    const int32_t h1 = OpenEvents(*second);
    // Each text is one list told to the listener, written as its record types: 2 is the insert of
    // the one item, 4 the end of loading. Taking them here leaves only what the reconnection tells
    // for later.
    EXPECT_EQ(first->Take(1), std::vector<std::string>{"2,4"});
    EXPECT_EQ(second->Take(1), std::vector<std::string>{"2,4"});

    // Nothing happens yet: the local view learns that the server view is dead at its next call,
    // the count below.
    link_->Last().dead = true;
    const size_t repeated = CountEvents();
    EXPECT_EQ(repeated, 1u);  // the repeated call's answer, not the default
    EXPECT_EQ(link_->opens, 2);
    EXPECT_EQ(link_->checks, 1);

    for (TypeListener* listener : {first.get(), second.get()}) {
        const std::vector<std::string> lists = listener->Take(2);
        ASSERT_EQ(lists.size(), 2u);
        // The reset, 5, comes as a list of its own ahead of the new contents, so a listener can
        // drop its old items before the same ones are inserted again.
        EXPECT_EQ(lists[0], "5");
        EXPECT_EQ(lists[1], "2,4");
    }
    // The new view was logged in again by uid and the user record reopened.
    FlakyView& now = link_->Last();
    // The login by uid happens on the new view, since Last() now names that one.
    EXPECT_EQ(now.CountOf("loginByUid"), 1u);
    EXPECT_EQ(now.CountOf("createQuery"), 3u);  // the user's record and both queries
    ASSERT_NE(local_->GetUser(), nullptr);
    // Handles are unchanged: releasing them closes the queries on the new view.
    local_->coreReleaseQuery(h0);
    local_->coreReleaseQuery(h1);
    EXPECT_EQ(now.CountOf("coreReleaseQuery"), 2u);
}

// The first failure uses up the interval's reconnection. Everything that fails after it gets a
// default answer without another attempt, so opens stays at 2 until the interval has passed.
TEST_F(LocalDataViewTest, ASecondFailureWithinTheIntervalGivesTheDefault) {
    link_->Last().dead = true;
    EXPECT_NE(local_->getAccessMode(kEvents, kOwner), 0);  // reconnected and repeated
    ASSERT_EQ(link_->opens, 2);

    link_->Last().dead = true;
    EXPECT_FALSE(local_->lockObject(kEvents, kOwner, UString(u"x")));
    EXPECT_EQ(local_->getAccessMode(kEvents, kOwner), 0);
    TwPropertySetUpdateList found;
    // An entry left from before must not survive a failed query, or the caller would take it for
    // an answer.
    found.Append()->Uid = UString(u"stale");
    local_->query(found, kEvents, kOwner, TwPropertySetQuery(), TwPropertyNameList());
    EXPECT_EQ(found.Count(), 0);
    // The default of a clone is an empty reference, which callers have to check for.
    EXPECT_FALSE(local_->clone());
    EXPECT_EQ(link_->opens, 2);

    // Once the interval is over, the next call reconnects again and gets a real answer.
    PassInterval();
    EXPECT_NE(local_->getAccessMode(kEvents, kOwner), 0);
    EXPECT_EQ(link_->opens, 3);
}

// The interval is shared by all local views of the process, not kept for each: the first view
// reconnects, and the second, on a connection of its own, gets the default and opens nothing.
TEST_F(LocalDataViewTest, TwoViewsFailingTogetherReconnectOnce) {
    AddUser(u"u2", u"two");
    auto otherLink = std::make_shared<FakeConnection>(server_.get());
    auto other = Connect(otherLink);
    other->login(UString(u"two"), UString());

    link_->Last().dead = true;
    otherLink->Last().dead = true;
    // No event was inserted, so 0 is also the true count here; it is the opens below that show
    // this view reconnected.
    EXPECT_EQ(CountEvents(), 0u);
    EXPECT_EQ(other->getAccessMode(kEvents, kOwner), 0);
    EXPECT_EQ(link_->opens, 2);
    EXPECT_EQ(otherLink->opens, 1);
}

TEST_F(LocalDataViewTest, ViewsFailingOnTwoThreadsAtOnceReconnectOnce) {
    auto otherLink = std::make_shared<FakeConnection>(server_.get());
    auto other = Connect(otherLink);
    other->login(UString(u"one"), UString(u"Secret"));
    link_->Last().dead = true;
    otherLink->Last().dead = true;

    // Holds both threads back until both have been started, so that their calls fail as nearly
    // together as possible.
    std::atomic<bool> go{false};
    auto fail = [&](LocalDataView& view) {
        while (!go.load()) std::this_thread::yield();
        view.getAccessMode(kEvents, kOwner);
    };
    // std::thread copies its arguments, so the views are passed by std::ref to reach the lambda as
    // references.
    std::thread a(fail, std::ref(*local_));
    std::thread b(fail, std::ref(*other));
    go.store(true);
    a.join();
    b.join();
    // Either thread may win, so only the sum is fixed, not which connection made the third open.
    EXPECT_EQ(link_->opens + otherLink->opens, 3);  // two first views, one reconnection
}

TEST_F(LocalDataViewTest, TransferQueriesMovesEveryQueryToTheNewView) {
    auto listener = tools::Make<TypeListener>();
    const int32_t handle = OpenEvents(*listener);
    InsertContainerItem(*local_, kEvents, kOwner, Event(u"moved"));
    // Takes these lists away so that the check after the transfer sees only what the transfer
    // told.
    listener->Take(2);  // the initial result, then the insert
    // Must be fetched before the next view is opened, because Last() names the newest one.
    FlakyView& old = link_->Last();
    const binding::Reference<XRemoteScheduleDataView> next = link_->OpenServerDataView();
    local_->TransferQueries(binding::Reference<XRemoteScheduleDataView>(&old), next);

    EXPECT_EQ(old.CountOf("coreReleaseQuery"), 1u);
    EXPECT_EQ(old.CountOf("loginByUid"), 1u);  // on the forwarding view
    // The listener sees a transfer just as it sees a reconnection: a reset, then the whole
    // contents again.
    EXPECT_EQ(listener->Take(2), (std::vector<std::string>{"5", "2,4"}));
    EXPECT_EQ(link_->Last().CountOf("createQuery"), 1u);
    // The handle given out before the transfer still names the query on the new view.
    local_->coreReleaseQuery(handle);
}

TEST_F(LocalDataViewTest, AnInsertWhoseReplyWasLostLeavesOneItem) {
    // The change is stored but its answer fails, so the local view reconnects and repeats a call
    // that has already taken effect. Without recognising the repetition the calendar would hold
    // two items.
    link_->Last().loseReplyOf = "updateContainer";
    InsertContainerItem(*local_, kEvents, kOwner, Event(u"once"));
    EXPECT_EQ(link_->opens, 2);
    EXPECT_EQ(CountEvents(), 1u);
}

TEST_F(LocalDataViewTest, CopiesWhoseReplyWasLostAreMadeOnce) {
    InsertContainerItem(*local_, kEvents, kOwner, Event(u"template"));
    TwPropertySetUpdateList found;
    local_->query(found, kEvents, kOwner, TwPropertySetQuery(), TwPropertyNameList());
    ASSERT_EQ(found.Count(), 1);
    // Event sets only a title, so the uid has to be read back from the stored item.
    const UString source = found.At(0)->Uid;

    link_->Last().loseReplyOf = "createFromTemplate";
    local_->createFromTemplate(kEvents, kOwner, kEvents, kOwner, source, TwPropertyValueList());
    EXPECT_EQ(link_->opens, 2);
    // The template and one copy; a copy made a second time by the repeated call would give 3.
    EXPECT_EQ(CountEvents(), 2u);

    // The copy above used up the interval's reconnection; without this step the next lost reply
    // would not be followed by a new view.
    PassInterval();
    link_->Last().loseReplyOf = "removeRecurrency";
    local_->removeRecurrency(kEvents, kOwner, source, UString());
    EXPECT_EQ(link_->opens, 3);
    // Detaching adds one item to the two, so again 4 would mean that it was done twice.
    EXPECT_EQ(CountEvents(), 3u);
}

// A default answer would hide the loss of a change, so writes raise where reads stay quiet. The
// interval is passed before each further call so that each one really tries to connect and is
// refused.
TEST_F(LocalDataViewTest, ChangesThatWereNotStoredRaise) {
    link_->refuse = true;
    link_->Last().dead = true;
    EXPECT_THROW(InsertContainerItem(*local_, kEvents, kOwner, Event(u"lost")), TwCantConnectException);
    PassInterval();
    EXPECT_THROW(local_->setOptions(binding::Sequence(binding::PropertyValueType())), TwCantConnectException);
    PassInterval();
    EXPECT_THROW(local_->removeRecurrency(kEvents, kOwner, UString(u"x"), UString()), TwCantConnectException);
    // Reads keep their defaults.
    PassInterval();
    EXPECT_EQ(local_->getOptions().Length(), 0u);

    link_->refuse = false;
    PassInterval();
    local_->getAccessMode(kEvents, kOwner);  // reconnects
    // The refused attempts added no view: these are the one from SetUp and the one just opened.
    ASSERT_EQ(link_->views.size(), 2u);
    // Cleared first, so that the flag found set at the end can only come from the insert below.
    local_->SetContainerMissing(false);
    link_->Last().missingContainer = true;
    EXPECT_THROW(InsertContainerItem(*local_, kEvents, kOwner, Event(u"x")),
                 binding::ContainerNotExistsException);
    EXPECT_TRUE(local_->IsContainerMissing());
}

// The new view opens but is dead as well. The local view does not go on opening views within one
// call: the three opens are the one from SetUp and one for each of the two calls.
TEST_F(LocalDataViewTest, ANewViewThatFailsTooCountsAsAFailedReconnection) {
    link_->deadOnOpen = true;
    link_->Last().dead = true;
    EXPECT_EQ(local_->getAccessMode(kEvents, kOwner), 0);
    PassInterval();
    EXPECT_THROW(InsertContainerItem(*local_, kEvents, kOwner, Event(u"lost")), TwCantConnectException);
    EXPECT_EQ(link_->opens, 3);
}

// Being turned away by the server is not the same as not reaching it: even a read, which otherwise
// gives its default, raises when the login on the new view is refused.
TEST_F(LocalDataViewTest, ALoginRefusedWhileReconnectingRaisesAccessDenied) {
    link_->refuseLogins = true;
    link_->Last().dead = true;
    EXPECT_THROW(local_->getAccessMode(kEvents, kOwner), binding::AccessDeniedException);
    try {
        PassInterval();
        local_->getAccessMode(kEvents, kOwner);
    } catch (const TwCantConnectException&) {
        ADD_FAILURE() << "a refused login is no connection failure";
    } catch (const binding::AccessDeniedException&) {
    }
}

TEST_F(LocalDataViewTest, AFailedLoginRaisesAndLeavesTheViewLoggedOut) {
    auto fresh = Connect(link_);
    EXPECT_THROW(fresh->login(UString(u"one"), UString(u"wrong")), binding::AccessDeniedException);
    EXPECT_FALSE(fresh->IsLoggedIn());
    EXPECT_EQ(fresh->GetUser(), nullptr);

    // With no connection to be had, the same login fails as a connection failure, not as a
    // refusal, so a caller can tell a wrong password from an absent server.
    link_->refuse = true;
    link_->Last().dead = true;
    EXPECT_THROW(fresh->login(UString(u"one"), UString(u"Secret")), TwCantConnectException);
}

TEST_F(LocalDataViewTest, RemovingTheUsersRecordClearsGetUser) {
    const std::shared_ptr<const TwResource> before = local_->GetUser();
    ASSERT_NE(before, nullptr);

    TwResource* user = dynamic_cast<TwResource*>(Resources().FindByUid(UString(u"u1")));
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(Resources().RemoveObject(user, true));
    // The removal is made on the server and reaches the local view through the user's live query,
    // whose changes are applied while the GUI loop runs.
    gui::Application::RunUntil([&] { return local_->GetUser() == nullptr; });
    EXPECT_EQ(local_->GetUser(), nullptr);
    // A record handed out earlier stays readable.
    EXPECT_EQ(before->Login, UString(u"one"));
}

// Changes of the user's record reach GetUser live; a change of another
// record does not.
TEST_F(LocalDataViewTest, ChangesOfTheUsersRecordFollowLive) {
    const std::shared_ptr<const TwResource> before = local_->GetUser();
    ASSERT_NE(before, nullptr);
    AddUser(u"u2", u"two", u"Other");
    const auto setEMail = [&](const char16_t* uid, const char16_t* mail) {
        TwObject* record = Resources().FindByUid(UString(uid));
        // An assertion in this lambda leaves only the lambda, not the test.
        ASSERT_NE(record, nullptr);
        TwPropertyValueList values;
        TwValueHolder value;
        InsertUString(value, UString(mail));
        AppendPropertyValue(values, UString(u"EMail"), value);
        Resources().ResolveValueHandles(values);
        ASSERT_TRUE(Resources().UpdateObject(record, values));
    };
    // The other user's change is made first: if it wrongly reached GetUser, the wait below would
    // end with her address and the comparison after it would fail.
    setEMail(u"u2", u"two@example.org");
    setEMail(u"u1", u"one@example.org");
    gui::Application::RunUntil([&] { return local_->GetUser() && !local_->GetUser()->EMail.IsEmpty(); });
    EXPECT_EQ(local_->GetUser()->EMail, UString(u"one@example.org"));
    EXPECT_EQ(local_->GetUser()->Uid, UString(u"u1"));
    // A record handed out earlier is a copy.
    EXPECT_TRUE(before->EMail.IsEmpty());
}

TEST_F(LocalDataViewTest, NoRequestNamesThePassword) {
    TwPropertySetUpdateList found;
    local_->query(found, UString(u"Rights.Resources"), UString(), TwPropertySetQuery(), TwPropertyNameList());
    ASSERT_GT(found.Count(), 0);
    for (uint16_t i = 0; i < found.Count(); ++i) {
        EXPECT_EQ(FindPropertyValueByName(found.At(i)->Values, UString(u"Password")), nullptr);
    }
    TwPropertyNameList asked;
    // Asking for the password by name must not get it into the request either. Login is asked for
    // beside it to show that the other names are still passed on.
    asked.Append()->PropertyName = UString(u"Password");
    asked.Append()->PropertyName = UString(u"Login");
    local_->query(found, UString(u"Rights.Resources"), UString(), TwPropertySetQuery(), asked);

    const std::vector<std::string> names = link_->Last().AskedNames();
    // Makes sure that names were recorded at all, since the count of 0 below would also hold for
    // an empty list.
    EXPECT_FALSE(names.empty());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Password"), 0);
    // The user's record read and followed, the query without names, the last one.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Login"), 4);
}

TEST_F(LocalDataViewTest, LocksAreCountedAndTheTimeZoneIsKept) {
    local_->setTimeZone(UString(u"Zone A"));
    link_->Last().dead = true;
    link_->refuse = true;
    // The new view is refused, so the server never hears of this zone; the local view keeps it all
    // the same and does not raise.
    local_->setTimeZone(UString(u"Zone B"));
    EXPECT_EQ(local_->GetTimeZoneUid(), UString(u"Zone B"));
    link_->refuse = false;
    PassInterval();
    // Any call would do to reconnect here. The one setTimeZone counted below is the kept zone
    // being told to the new view, and the unlock lowers the lock count from 0 to -1, as nothing
    // was locked before.
    local_->unlockObject(kEvents, kOwner, UString(u"x"));
    EXPECT_EQ(local_->GetLockCount(), -1);
    const std::vector<std::string> calls = link_->Last().Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setTimeZone"), 1);
}

TEST_F(LocalDataViewTest, BothInterfaceIdsGiveTheSamePartAndACloneLogsIn) {
    binding::Reference<binding::XInterface> a, b;
    ASSERT_TRUE(local_->queryInterface(GetRikXScheduleDataView(), a));
    ASSERT_TRUE(local_->queryInterface(GetRikXRemoteScheduleDataView(), b));
    // Both ids must lead to the same pointer, so a caller may ask for either and compare the
    // results.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_FALSE(local_->hasOtherView());

    LocalDataViewRef clone;
    CloneLocalDataView(*local_, clone);
    ASSERT_NE(clone.object, nullptr);
    // The clone is logged in already and has loaded the user's record of its own accord, without a
    // login call by the test.
    ASSERT_NE(clone.object->GetUser(), nullptr);
    EXPECT_EQ(clone.object->GetUser()->Uid, UString(u"u1"));
    TwCalendarServerPath path;
    EXPECT_TRUE(clone.object->GetServerPath(path));
    EXPECT_EQ(path.Login, UString(u"from the context"));
}

TEST_F(LocalDataViewTest, AViewWhoseContextIsGoneDoesNotReconnect) {
    link_->Last().dead = true;
    std::weak_ptr<FakeConnection> gone = link_;
    FakeConnection* raw = link_.get();
    // Keeps the server view alive past its connection, so that only the connection is missing in
    // what follows.
    const binding::Reference<FlakyView> last(&raw->Last());
    link_.reset();
    // Proves that the local view holds no owning reference to the connection; otherwise the calls
    // below would still find it.
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(local_->getAccessMode(kEvents, kOwner), 0);
    TwCalendarServerPath path;
    // The path comes from the connection too, so it is no longer to be had, and the call reports
    // that by its result.
    EXPECT_FALSE(local_->GetServerPath(path));
}

TEST_F(LocalDataViewTest, TheEmptyCalendarUidNamesTheLoginsOwnCalendar) {
    // Logged in as "one": the server keeps her calendar under her uid.
    EXPECT_EQ(local_->ResolveCalendarUid(UString()), kOwner);
    EXPECT_EQ(local_->ResolveCalendarUid(UString(u"u2")), UString(u"u2"));
    // Before any login the uid stays as configured.
    const binding::Reference<LocalDataView> fresh = Connect(std::make_shared<FakeConnection>(server_.get()));
    EXPECT_EQ(fresh->ResolveCalendarUid(UString()), UString());
    // Stored under the empty uid, an event reaches her own calendar.
    InsertContainerItem(*local_, kEvents, local_->ResolveCalendarUid(UString()), Event(u"standup"));
    EXPECT_EQ(CountEvents(), 1u);
}

}  // namespace
