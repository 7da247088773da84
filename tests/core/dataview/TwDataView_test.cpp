// The data view: logins by name and by uid against the stored hashes, the
// identity rules of views offered to remote peers, the property descriptions
// of ReflectType, clones, the options, the container stamp, the clean-up of
// the last view, and the operations whose work this server lacks.
#include "core/dataview/TwDataView.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "core/dataview/TwRequestScheduler.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/items/TwTimeZone.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/served_peer.h"
#include "platform/binding/property_set.h"
#include "view_test_support.h"

namespace {

using binding::Narrow;
using binding::Reference;
using binding::UString;
using viewtest::ViewTest;

class DataViewTest : public ViewTest {
protected:
    // Read after a login, this shows whether the login left a job running on the server's
    // scheduler.
    size_t Running() { return server_->GetScheduler()->GetRunningCount(); }
};

// ---- logins ----

TEST_F(DataViewTest, LoginsCheckTheStoredHashAndKeepTheIdentityWhenRefused) {
    StartServer();
    AddUser(u"u1", u"one", u"Secret");
    TwResource* gone = AddUser(u"gone", u"gone");
    // With true as its second argument RemoveObject leaves the record in the container until a
    // clean-up, so the logins below meet a record marked removed and not a missing one.
    ASSERT_TRUE(Resources().RemoveObject(gone, true));
    // Lives through the loop, so no clean-up purges the removed record.
    const auto keeper = NewView();

    // The user "gone" has no password, so an empty one would fit its hash and only the removal can
    // be what refuses it. The last row names the anonymous user, whose uid is the empty string.
    const struct {
        bool byName;
        const char16_t* who;
        const char16_t* password;
        bool accepted;
    } cases[] = {
        {true, u"one", u"Secret", true},    {true, u"one", u"secret", false},  {true, u"nobody", u"", false},
        {false, u"u1", u"Secret", true},    {false, u"u1", u"SECRET", false},  {false, u"u9", u"", false},
        {true, u"gone", u"", false},        {false, u"gone", u"", false},       {false, u"", u"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.who)) + " / " + Narrow(UString(c.password)));
        // A fresh view for each row, so that a refused login can be checked against the empty uid
        // the view started with, and no row inherits the identity of the one before.
        auto view = NewView();
        const auto login = [&] {
            if (c.byName) {
                view->login(UString(c.who), UString(c.password));
            } else {
                view->loginByUid(UString(c.who), UString(c.password));
            }
        };
        if (c.accepted) {
            EXPECT_NO_THROW(login());
            // A login by name must end with the uid of the record found, here "u1" for "one". A
            // login by uid ends with the uid it was given, which for the anonymous row is empty.
            EXPECT_EQ(Narrow(view->GetUserUid()), c.byName ? "u1" : Narrow(UString(c.who)));
        } else {
            EXPECT_THROW(login(), binding::AccessDeniedException);
            EXPECT_EQ(view->GetUserUid(), UString());
        }
        // Holds after a refusal as well as after a success: the exception must not leave a
        // scheduler job behind.
        EXPECT_EQ(Running(), 0u);
    }
}

TEST_F(DataViewTest, AfterARefusedLoginTheEarlierUserStaysInForce) {
    StartServer();
    AddUser(u"u1", u"one", u"Secret");
    auto view = NewView();
    view->login(UString(u"one"), UString(u"Secret"));
    // The name is right and only the password is wrong, so the record is found before the refusal.
    // The view may therefore take over an identity only once the password has been checked.
    EXPECT_THROW(view->login(UString(u"one"), UString(u"wrong")), binding::AccessDeniedException);
    EXPECT_EQ(view->GetUserUid(), UString(u"u1"));
}

// A view offered to peers has no identity before a login; the anonymous
// login and the open interoperability account are refused to it.
TEST_F(DataViewTest, RemoteViewsAreRefusedTheAnonymousLoginUnlessTheSettingsAllowIt) {
    // The first row leaves the setting off and is still accepted: the setting matters to remote
    // views alone.
    const struct {
        bool remote;
        bool allow;
        bool accepted;
    } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.remote) + std::to_string(c.allow));
        TwServerSettings settings;
        settings.SetAllowAnonymousRemote(c.allow);
        StartServer(settings);
        {
            // The inner block lets go of the view before ReleaseServer, so each row starts a
            // server of its own with its own settings.
            auto view = NewView(c.remote);
            if (c.accepted) {
                EXPECT_NO_THROW(view->loginByUid(UString(), UString()));
                EXPECT_NO_THROW(view->getOptions());
            } else {
                // getOptions serves as the probe for an identity, since it refuses a view that has
                // none. It is asked before and after the refused login, because the failed attempt
                // must not leave the view half logged in.
                EXPECT_THROW(view->getOptions(), binding::AccessDeniedException);
                EXPECT_THROW(view->loginByUid(UString(), UString()), binding::AccessDeniedException);
                EXPECT_THROW(view->getOptions(), binding::AccessDeniedException);
            }
        }
        ReleaseServer();
    }
}

// A peer never logs in without a password: not as the interoperability
// account, not as a room or user whose record has none. In the process the
// same records take the empty password.
TEST_F(DataViewTest, RemoteViewsRefuseEveryLoginWithAnEmptyPassword) {
    TwServerSettings quick;
    // The loop below makes nine refused remote logins, three for each row. Without a delay of zero
    // the throttle would hold up their answers longer and longer.
    ASSERT_TRUE(quick.SetLoginFailureDelayMs(0));
    ASSERT_TRUE(quick.SetPeerServers("10.0.0.9:7117"));
    StartServer(quick);
    TwResource* account = AddUser(TwScheduleServer::kInteroperabilityUid, TwScheduleServer::kInteroperabilityLogin);
    AddUser(u"room", u"room");
    AddUser(u"u1", u"one", u"Secret");
    // The user "one" has a password, so the empty one would be refused in the process too; its row
    // skips that check. The other two records have none and take the empty password there.
    const struct {
        const char16_t* uid;
        const char16_t* login;
        bool inProcess;
    } cases[] = {
        {TwScheduleServer::kInteroperabilityUid, TwScheduleServer::kInteroperabilityLogin, true},
        {u"room", u"room", true},
        {u"u1", u"one", false},
    };
    // One remote view goes through all the rows, so an identity wrongly gained in one of them
    // would also show in the getOptions check that ends it.
    auto remote = NewView(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.login)));
        if (c.inProcess) {
            // The temporary view lasts for this one statement, and its login leaves the remote
            // view without an identity.
            EXPECT_NO_THROW(NewView()->loginByUid(UString(c.uid), UString()));
        }
        EXPECT_THROW(remote->loginByUid(UString(c.uid), UString()), binding::AccessDeniedException);
        EXPECT_THROW(remote->login(UString(c.login), UString()), binding::AccessDeniedException);
        // Nor with a password where the record keeps none.
        EXPECT_THROW(remote->login(UString(c.login), UString(u"guess")), binding::AccessDeniedException);
        EXPECT_THROW(remote->getOptions(), binding::AccessDeniedException);
    }

    // From here the record has a hash to check against, which is what the remote login lacked in
    // the loop. The view made before the change sees the new password, so the record is read at
    // login and not when the view is made.
    ASSERT_TRUE(SetResourcePassword(*account, UString(u"shared secret")));
    // The delivery account from a listed server's address.
    const binding::ServedPeerScope peer("10.0.0.9");
    EXPECT_NO_THROW(remote->login(UString(TwScheduleServer::kInteroperabilityLogin), UString(u"shared secret")));
    EXPECT_EQ(remote->GetUserUid(), UString(TwScheduleServer::kInteroperabilityUid));
}

// Whether a login exists is not told by the refusal: an unknown login, a
// removed user and a wrong password meet the same exception.
TEST_F(DataViewTest, UnknownLoginsAndWrongPasswordsAreRefusedAlike) {
    StartServer();
    AddUser(u"u1", u"one", u"Secret");
    TwResource* gone = AddUser(u"gone", u"gone", u"Secret");
    ASSERT_TRUE(Resources().RemoveObject(gone, true));
    const auto keeper = NewView();
    // Three attempts by name, then the same three by uid: wrong password, unknown user, removed
    // user. The removed user is given his right password, so the removal alone has to cause that
    // refusal.
    const std::function<void(TwDataView&)> attempts[] = {
        [](TwDataView& v) { v.login(UString(u"one"), UString(u"wrong")); },
        [](TwDataView& v) { v.login(UString(u"nobody"), UString(u"wrong")); },
        [](TwDataView& v) { v.login(UString(u"gone"), UString(u"Secret")); },
        [](TwDataView& v) { v.loginByUid(UString(u"u1"), UString(u"wrong")); },
        [](TwDataView& v) { v.loginByUid(UString(u"u9"), UString(u"wrong")); },
        [](TwDataView& v) { v.loginByUid(UString(u"gone"), UString(u"Secret")); },
    };
    std::vector<std::string> refusals;
    for (const auto& attempt : attempts) {
        auto view = NewView(true);
        try {
            attempt(*view);
            ADD_FAILURE() << "accepted";
        } catch (const binding::AccessDeniedException& e) {
            // Type and message go into one string, so a difference in either would tell a caller
            // which case he has met.
            refusals.push_back(typeid(e).name() + (":" + Narrow(e.Message())));
        }
    }
    // An accepted attempt adds no entry. Without this count the loop below would also pass on a
    // short or an empty list.
    ASSERT_EQ(refusals.size(), std::size(attempts));
    for (const std::string& refusal : refusals) EXPECT_EQ(refusal, refusals.front());
}

// Failed logins of a peer are answered later each time; the right password
// still gets in, and forgets the failures.
TEST_F(DataViewTest, FailedRemoteLoginsSlowTheNextButLockNobodyOut) {
    TwServerSettings settings;
    ASSERT_TRUE(settings.SetLoginFailureDelayMs(50));
    StartServer(settings);
    AddUser(u"u1", u"one", u"Secret");
    // The throttle belongs to the server and not to a view, so failures on one remote view also
    // hold up logins to the same account through another.
    TwLoginThrottle& throttle = server_->GetLoginThrottle();
    auto remote = NewView(true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_THROW(remote->login(UString(u"one"), UString(u"wrong")), binding::AccessDeniedException);
    }
    // The delay starts at the 50 ms set above and doubles with each failure: 50 after the first,
    // 100 after the second, 200 after the third.
    EXPECT_EQ(throttle.DelayFor("account u1").count(), 200);
    // Views in the process are never slowed.
    EXPECT_THROW(NewView()->login(UString(u"one"), UString(u"wrong")), binding::AccessDeniedException);
    // Still 200 and not 400, so the refusal in the process was not counted either. Otherwise a
    // local program's mistakes would slow the remote logins of the same user.
    EXPECT_EQ(throttle.DelayFor("account u1").count(), 200);
    EXPECT_NO_THROW(remote->login(UString(u"one"), UString(u"Secret")));
    // A success sets the delay back to zero at once; it does not merely take off one failure.
    EXPECT_EQ(throttle.DelayFor("account u1").count(), 0);
    EXPECT_EQ(remote->GetUserUid(), UString(u"u1"));
}

// The throttle counts an account whichever way a login names it; a name
// that is nobody's is counted as it was asked for.
TEST_F(DataViewTest, FailedLoginsByNameAndByUidCountForOneAccount) {
    TwServerSettings settings;
    ASSERT_TRUE(settings.SetLoginFailureDelayMs(10));
    StartServer(settings);
    AddUser(u"u1", u"one", u"Secret");
    auto remote = NewView(true);
    // Four failures for three keys: the first two reach the record "u1" by different ways, while
    // the last two find no record and are counted under the text they asked for.
    EXPECT_THROW(remote->login(UString(u"one"), UString(u"wrong")), binding::AccessDeniedException);
    EXPECT_THROW(remote->loginByUid(UString(u"u1"), UString(u"wrong")), binding::AccessDeniedException);
    EXPECT_THROW(remote->login(UString(u"nobody"), UString(u"wrong")), binding::AccessDeniedException);
    EXPECT_THROW(remote->loginByUid(UString(u"nobody"), UString(u"wrong")), binding::AccessDeniedException);
    TwLoginThrottle& throttle = server_->GetLoginThrottle();
    // Two failures under one key give 10 and then 20 ms. Had the name and the uid been counted
    // apart, the delay here would be 10.
    EXPECT_EQ(throttle.DelayFor("account u1").count(), 20);
    // The two keys for "nobody" differ in their prefix, so each has a single failure and stays at
    // 10 ms. A shared key would have reached 20.
    EXPECT_EQ(throttle.DelayFor("login nobody").count(), 10);
    EXPECT_EQ(throttle.DelayFor("uid nobody").count(), 10);
    EXPECT_NO_THROW(remote->login(UString(u"one"), UString(u"Secret")));
    // The login by name also clears the failure made by uid, since both were kept under the
    // account.
    EXPECT_EQ(throttle.DelayFor("account u1").count(), 0);
}

// Wrong guesses for one login sent in parallel wait as long as the same
// guesses one by one: each is answered after the failures before it.
TEST_F(DataViewTest, ParallelFailedLoginsWaitAsLongAsSequentialOnes) {
    TwServerSettings settings;
    ASSERT_TRUE(settings.SetLoginFailureDelayMs(50));
    StartServer(settings);
    AddUser(u"u1", u"one", u"Secret");
    constexpr int kGuesses = 4;
    std::vector<binding::Reference<TwDataView>> views;
    // The views are made before the clock starts, so the time measured below covers the guesses
    // and not the set-up.
    for (int i = 0; i < kGuesses; ++i) views.push_back(NewView(true));
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> guesses;
    std::atomic<int> refused{0};
    for (const binding::Reference<TwDataView>& view : views) {
        // Each thread gets a plain pointer. That is enough because the vector holds the references
        // until after the joins.
        guesses.emplace_back([&refused, view = view.get()] {
            try {
                view->login(UString(u"one"), UString(u"wrong"));
            } catch (const binding::AccessDeniedException&) {
                // The exception has to be caught inside the thread; one that left the thread
                // function would end the whole test program. The counter is atomic because the
                // guesses may be refused at the same moment.
                ++refused;
            }
        });
    }
    for (std::thread& guess : guesses) guess.join();
    EXPECT_EQ(refused.load(), kGuesses);
    // One by one their answers wait 50, 100, 200 and 400 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(750));
    // The fourth doubling step shows that no failure was lost between the threads, whichever of
    // them came first.
    EXPECT_EQ(server_->GetLoginThrottle().DelayFor("account u1").count(), 400);
}

// ---- ReflectType ----

std::vector<std::string> Names(const TwPropertyInfxList& list) {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < list.Count(); ++i) names.push_back(Narrow(list.At(i)->PropertyName));
    return names;
}

TEST_F(DataViewTest, ReflectTypeAppendsTheComputedPropertiesOfTheClass) {
    StartServer();
    // The paths come with and without the leading "Client.", and the uid "unknown" belongs to no
    // user of this server: the description of a class is given even when there is no calendar
    // owner to take defaults from.
    const struct {
        const char16_t* path;
        const char16_t* uid;
        TwObjectClass* cls;
        std::vector<std::string> computed;
    } cases[] = {
        {u"Rights.Resources", u"", GetTwResourceClass(), {"CalendarURL", "AccessMode"}},
        {u"Client.Rights.Events", u"unknown", GetTwEventClass(), {"IsOwner", "IsResponsible", "Participating", "AccessMode"}},
        {u"TimeZones", u"", GetTwTimeZoneClass(), {"AccessMode"}},
    };
    auto view = NewView();
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.path)));
        TwPropertyInfxList infos;
        view->reflectType(UString(c.path), UString(c.uid), infos);
        TwPropertyInfxList schema;
        c.cls->GetPropertyInfos(schema);
        // This must stop the test when it fails, because the checks below index the list by the
        // schema's count and step back from its end by the number of computed names.
        ASSERT_EQ(infos.Count(), schema.Count() + c.computed.size());
        // The stored properties come first and in the order of the class, so a position in the
        // schema is the same position in the answer.
        for (uint16_t i = 0; i < schema.Count(); ++i) {
            EXPECT_EQ(infos.At(i)->PropertyName, schema.At(i)->PropertyName);
            EXPECT_EQ(infos.At(i)->Type, schema.At(i)->Type);
        }
        const std::vector<std::string> names = Names(infos);
        EXPECT_EQ(std::vector<std::string>(names.end() - static_cast<std::ptrdiff_t>(c.computed.size()), names.end()),
                  c.computed);
        // AccessMode comes last in each of the three rows, so one set of checks on the last entry
        // fits them all.
        const TwPropertyInfx* last = infos.At(static_cast<uint16_t>(infos.Count() - 1));
        EXPECT_EQ(last->Flags, 1);
        EXPECT_EQ(last->Type, GetUInt16Type()->GetName());
        EXPECT_FALSE(last->Default.HasValue());
    }
    TwPropertyInfxList none;
    // A path that names no container is an error here and does not give an empty description.
    EXPECT_THROW(view->reflectType(UString(u"Rights.Nothing"), UString(), none), binding::ContainerNotExistsException);
}

TEST_F(DataViewTest, ReflectTypeGivesTheCalendarOwnersDefaults) {
    StartServer();
    TwResource* owner = AddUser(u"u1", u"one");
    // The defaults are set on the record itself, so ReflectType has to read them from the owner at
    // the time of the call. The view is anonymous, which shows that they come from the calendar's
    // uid and not from the user logged in.
    owner->DefaultAccessLevel = 1;
    owner->DefaultAlarmOn = 1;
    owner->DefaultReminderDistance = 15;
    TwPropertyInfxList infos;
    NewView()->reflectType(UString(u"Client.Rights.Events"), UString(u"u1"), infos);

    const TwPropertyInfx* level = nullptr;
    const TwPropertyInfx* reminders = nullptr;
    for (uint16_t i = 0; i < infos.Count(); ++i) {
        // The pointers lead into infos and hold only while that list lives unchanged.
        if (infos.At(i)->PropertyName == UString(u"AccessLevel")) level = infos.At(i);
        if (infos.At(i)->PropertyName == UString(u"Reminders")) reminders = infos.At(i);
    }
    ASSERT_NE(level, nullptr);
    ASSERT_NE(reminders, nullptr);
    // GetValue gives an untyped pointer, so the type has to be certain before the cast below reads
    // it as a uint16_t.
    ASSERT_EQ(level->Default.GetType(), GetUInt16Type());
    EXPECT_EQ(*static_cast<const uint16_t*>(level->Default.GetValue()), 1);
    TwReminderList list;
    ASSERT_TRUE(ExtractReminderList(reminders->Default, list));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.At(0)->Type, 1);
    // The distance of 15 minutes becomes seconds, 15 * 60 = 900, and is negative because the
    // reminder lies before the event.
    EXPECT_EQ(list.At(0)->Offset.GetSeconds(), -900);
    EXPECT_EQ(list.At(0)->Action, UString());
}

// ---- clones ----

TEST_F(DataViewTest, CloneSharesServerAndUserWithoutLoggingInAgain) {
    StartServer();
    AddUser(u"u1", u"one", u"Secret");
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote);
        auto view = NewView(remote);
        view->login(UString(u"one"), UString(u"Secret"));
        // clone returns the interface; the cast back to the class is needed to compare the server
        // and the identity, which are not read through it.
        const Reference<XRemoteScheduleDataView> copy = view->clone();
        auto* clone = binding::CastTo<TwDataView>(copy.get());
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, view.get());
        EXPECT_EQ(clone->GetServer().get(), server_.get());
        EXPECT_EQ(clone->GetUserUid(), UString(u"u1"));
        EXPECT_EQ(clone->GetTimeZone(), view->GetTimeZone());
        // The flag must go along with the copy. A clone of a remote view that counted as one in
        // the process would escape the rules for peers.
        EXPECT_EQ(clone->IsRemote(), remote);
        // A remote clone is logged in as its original was.
        EXPECT_NO_THROW(clone->getOptions());
    }
}

TEST_F(DataViewTest, CloneOfAViewWhoseUserIsGoneIsEmpty) {
    StartServer();
    TwResource* user = AddUser(u"u1", u"one");
    auto view = NewView();
    view->loginByUid(UString(u"u1"), UString());
    ASSERT_TRUE(Resources().RemoveObject(user, true));
    // Marked removed, he could not log in again; his identity is not copied.
    EXPECT_FALSE(view->clone());
    // The clean-up takes the marked record out for good, so the second clone has no record to
    // find, where the first found one marked removed. Both cases give an empty reference and no
    // exception.
    server_->Cleanup();
    EXPECT_FALSE(view->clone());
}

// ---- options and stamps ----

TEST_F(DataViewTest, OptionsAreReadByAnyoneAndSetOnlyByASuperAdministrator) {
    StartServer();
    AddUser(u"u1", u"one");
    auto view = NewView();
    binding::Sequence options = view->getOptions();
    binding::PropertyValue* threads = nullptr;
    for (size_t i = 0; i < options.Length(); ++i) {
        auto& record = options.Element<binding::PropertyValue>(i);
        // The pointer leads into the sequence itself, so writing through it changes the options
        // that setOptions sends back.
        if (record.name == UString(u"NumberCoreThreads")) threads = &record;
    }
    ASSERT_NE(threads, nullptr);

    // Sends back the whole sequence with one value changed. After a refusal the sequence keeps the
    // 7, which does no harm because the next call writes the same number.
    const auto setThreads = [&](TwDataView& by, uint16_t count) {
        threads->value.SetUInt16(count);
        by.setOptions(options);
        // Lets whatever the change put on the scheduler finish before the server's options are
        // read.
        server_->GetScheduler()->WaitUntilIdle();
    };
    auto user = NewView();
    user->loginByUid(UString(u"u1"), UString());
    EXPECT_THROW(setThreads(*user, 7), binding::AccessDeniedException);
    EXPECT_EQ(server_->GetServerOptions()->NumberCoreThreads, TwServerOptions::kDefaultNumberCoreThreads);
    // The anonymous user administers a new storage.
    setThreads(*view, 7);
    EXPECT_EQ(server_->GetServerOptions()->NumberCoreThreads, 7);
}

TEST_F(DataViewTest, ContainerLastModifiedIsTheNewestStampOrNow) {
    StartServer();
    // The container already holds the anonymous user's record, so the stamp is set well ahead of
    // the clock to be the newest whatever stamp that record has.
    const tools::DateTime stamp(tools::Date(2031, 5, 6), tools::Time(7u, 8u, 9u, 0u));
    TwPropertyValueList values;
    for (const auto& [name, text] : {std::pair{u"Uid", u"u1"}, std::pair{u"Login", u"one"}}) {
        TwValueHolder value;
        const UString t(text);
        value.SetValue(&t, GetUStringType());
        AppendPropertyValue(values, UString(name), value);
    }
    TwValueHolder when;
    when.SetValue(&stamp, GetDateTimeType());
    AppendPropertyValue(values, UString(u"LastModified"), when);
    // The values were appended by name; the container has to give them the handles of its class
    // before InsertObject gets them.
    Resources().ResolveValueHandles(values);
    ASSERT_NE(Resources().InsertObject(values), nullptr);

    auto view = NewView();
    tools::DateTime out;
    view->GetContainerLastModified(out, UString(u"Rights.Resources"), UString());
    EXPECT_EQ(out, stamp);
    // Taken before the call, so a stamp of "now" can only be equal or later. The unknown path
    // gives the present time here, where ReflectType throws for the same path.
    const tools::DateTime before = tools::DateTime::Now();
    view->GetContainerLastModified(out, UString(u"Rights.Nothing"), UString());
    EXPECT_GE(out, before);
}

// ---- life cycle ----

TEST_F(DataViewTest, TheLastViewOfTheProcessHasTheRemovedObjectsPurged) {
    StartServer();
    TwResource* user = AddUser(u"u1", u"one");
    ASSERT_TRUE(Resources().RemoveObject(user, true));
    // The count covers the whole process, so the test compares with the value found at its start
    // and not with zero.
    const uint32_t before = TwDataView::GetLiveCount();
    auto first = NewView();
    auto second = NewView();
    EXPECT_EQ(TwDataView::GetLiveCount(), before + 2);

    first.Clear();
    // The clean-up runs on the scheduler, so looking at once could miss it. Waiting here as well
    // proves that letting go of the first view started none.
    server_->GetScheduler()->WaitUntilIdle();
    EXPECT_NE(Resources().FindByUid(UString(u"u1")), nullptr);
    second.Clear();
    server_->GetScheduler()->WaitUntilIdle();
    EXPECT_EQ(TwDataView::GetLiveCount(), before);
    // The purge has ended the record that user points to, so from here it can be looked up only by
    // uid.
    EXPECT_EQ(Resources().FindByUid(UString(u"u1")), nullptr);
}

TEST_F(DataViewTest, AttachToANewStorageNeedsAnAnonymousUserWithoutPassword) {
    StartServer();
    TwResource* anonymous = dynamic_cast<TwResource*>(Resources().FindByUid(UString()));
    ASSERT_NE(anonymous, nullptr);
    // The anonymous record is the one with the empty uid. Once it has a password, a view can no
    // longer take on that identity by itself.
    ASSERT_TRUE(SetResourcePassword(*anonymous, UString(u"closed")));
    // Made directly and not with NewView, so that the refusal comes from the Attach call under
    // test.
    auto view = tools::Make<TwDataView>();
    EXPECT_THROW(view->Attach(server_.get()), binding::AccessDeniedException);
    view.Clear();
}

// The local calendar acts as the anonymous user: after its storage is
// opened again, an in-process view still inserts time zones and users. A
// peer gets none of that.
TEST_F(DataViewTest, TheAnonymousUserKeepsItsRightsWhenTheStorageIsOpenedAgain) {
    StartServer();
    ReleaseServer();
    StartServer();
    // Builds a list with a single change. The uid goes in twice, as the target of the change and
    // as the value of the "Uid" property, and the second property differs by container:
    // "Description" for a time zone, "Login" for a user.
    const auto insert = [](const char16_t* uid, const char16_t* name, const char16_t* text) {
        TwPropertySetUpdateList changes;
        TwPropertySetUpdate* change = changes.Append();
        change->Uid = UString(uid);
        change->Type = 2;
        for (const auto& [property, value] : {std::pair{u"Uid", uid}, std::pair{name, text}}) {
            TwValueHolder held;
            InsertUString(held, UString(value));
            AppendPropertyValue(change->Values, UString(property), held);
        }
        return changes;
    };
    {
        auto local = NewView();
        local->updateContainer(UString(u"Client.Rights.TimeZones"), UString(), insert(u"zone", u"Description", u"Z"));
        local->updateContainer(UString(u"Rights.Resources"), UString(), insert(u"u2", u"Login", u"two"));
        auto remote = NewView(true);
        // The same kind of insert that the local view just made for "u2" is refused here, so the
        // difference lies in the view being remote.
        EXPECT_THROW(remote->updateContainer(UString(u"Rights.Resources"), UString(), insert(u"u3", u"Login", u"x")),
                     binding::AccessDeniedException);
    }
    // The views are gone by now, and any work they left on the scheduler must end before the
    // containers are searched.
    server_->GetScheduler()->WaitUntilIdle();
    // The update named the container by its client path; looking in the base container shows that
    // the zone reached the stored data and not just a level above it.
    TwStoredContainer* zones = server_->GetBaseContainer(UString(TwScheduleServer::kTimeZonesName), UString());
    ASSERT_NE(zones, nullptr);
    EXPECT_NE(zones->FindByUid(UString(u"zone")), nullptr);
    EXPECT_NE(Resources().FindByUid(UString(u"u2")), nullptr);
    EXPECT_EQ(Resources().FindByUid(UString(u"u3")), nullptr);
}

TEST_F(DataViewTest, TheClassRecordMakesViewsThatOfferTheInterface) {
    const binding::ClassRecord* record = TwDataView::GetStaticClassInfo();
    EXPECT_EQ(record->name, UString(u"TwDataView"));
    const Reference<binding::XInterface> made = record->Create();
    auto* view = binding::CastTo<TwDataView>(made.get());
    ASSERT_NE(view, nullptr);
    // The class record only makes the object; it stays without a server until Attach.
    EXPECT_FALSE(view->GetServer());
    Reference<XRemoteScheduleDataView> face;
    QueryXRemoteScheduleDataView(face, made.get());
    // The cast matters: an interface inside an object with several bases can have another address
    // than the object, so the two pointers cannot simply be compared as they are.
    EXPECT_EQ(face.get(), static_cast<XRemoteScheduleDataView*>(view));
}

}  // namespace
