// Deliveries between calendars against hostile users and peers, on a real
// twserver with ann (an administrator), bob and carol: an item delivered
// from another calendar never changes or removes one organised in the
// recipient's calendar, nor a copy another organiser sent; the delivery
// account logs in only from the listed servers, administers nothing and
// writes nothing organised here; an invitation to a URL that names no user
// reaches no calendar; every refusal is logged where it happened. What is
// stored is read back from the storage with the server stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/remote/TwScheduleUrl.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/property_set.h"
#include "platform/tools/storage.h"
#include "tests/core/dataview/query_recorder.h"
#include "tests/daemons/twserver/listed_peer_test.h"
#include "tests/daemons/twserver/second_peer_relay.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::Reference;
using binding::UString;
using twserver_test::Attendees;
using twserver_test::Change;
using twserver_test::Client;
using twserver_test::Names;
using twserver_test::Organiser;
using twserver_test::SecondPeerRelay;
using twserver_test::Text;
using Listener = test_support::QueryRecorder;

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kDelivered = u"Interop.Events";
using twserver_test::kPeerPassword;
constexpr auto kLimit = std::chrono::seconds(60);

TwValueHolder At(uint32_t date, int32_t time) {
    TwValueHolder h;
    InsertDateTime(h, tools::DateTime(tools::Date(date), tools::Time(time)));
    return h;
}

TwValueHolder Flag(bool on) {
    TwValueHolder h;
    InsertBool(h, on);
    return h;
}

TwValueHolder Level(uint16_t level) {
    TwValueHolder h;
    InsertUInt16(h, level);
    return h;
}

// One reminder of that type doing action.
TwValueHolder Reminder(uint16_t type, const char16_t* action) {
    TwReminderList reminders;
    TwReminder reminder;
    reminder.Type = type;
    reminder.Action = UString(action);
    reminders.Append(reminder);
    TwValueHolder h;
    InsertReminderList(h, reminders);
    return h;
}

// An item's title and location as stored.
struct Stored {
    std::string title;
    std::string location;
    bool operator==(const Stored&) const = default;
    friend void PrintTo(const Stored& s, std::ostream* out) { *out << "{" << s.title << ", " << s.location << "}"; }
};

// The live events of uid's calendar in the storage of data (the server must
// not run), by uid.
std::map<std::string, Stored> StoredEvents(const fs::path& data, const UString& uid) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    EXPECT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer events(UString(u"Events"),
                             root->OpenSubStorage("data")->OpenSubStorage(Narrow(uid) + "Events"), GetTwEventClass());
    EXPECT_EQ(events.GetLoadError(), 0u) << events.GetLoadErrorText();
    std::map<std::string, Stored> out;
    const std::unique_ptr<TwContainerCursor> cursor = events.Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* event = dynamic_cast<const TwEvent*>(cursor->Next());
        if (event != nullptr && event->removed == 0) {
            out[Narrow(event->Uid)] = {Narrow(event->Title), Narrow(event->Location)};
        }
    }
    return out;
}

// One item as stored: what a delivery must not touch, and the answers.
struct StoredItem {
    std::string title;
    uint16_t accessLevel = 0;
    std::vector<std::string> reminders;  // their actions
    std::map<std::string, uint16_t> states;  // by calendar URL
};

// The item uid of owner's calendar in the storage of data (the server must
// not run); nothing when it is not there.
std::optional<StoredItem> StoredEvent(const fs::path& data, const UString& owner, const char* uid) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    EXPECT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer events(UString(u"Events"),
                             root->OpenSubStorage("data")->OpenSubStorage(Narrow(owner) + "Events"), GetTwEventClass());
    const auto* event = dynamic_cast<const TwEvent*>(events.FindByUid(binding::Wide(uid)));
    if (event == nullptr || event->removed != 0) return std::nullopt;
    StoredItem out{Narrow(event->Title), event->AccessLevel, {}, {}};
    for (uint16_t i = 0; i < event->Reminders.Count(); ++i) out.reminders.push_back(Narrow(event->Reminders.At(i)->Action));
    for (uint16_t i = 0; i < event->Participants.Count(); ++i) {
        const TwParticipant* p = event->Participants.At(i);
        if (p->ResourceUid.IsSet()) out.states[Narrow(*p->ResourceUid.Get())] = p->State;
    }
    return out;
}

// The user records in the storage of data, by login: whether each is an
// administrator.
std::map<std::string, bool> StoredUsers(const fs::path& data) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    EXPECT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer users(UString(u"Resources"), root->OpenSubStorage("data")->OpenSubStorage("Resources"),
                            GetTwResourceClass());
    std::map<std::string, bool> out;
    const std::unique_ptr<TwContainerCursor> cursor = users.Query(TwPropertySetQuery());
    while (cursor->HasNext()) {
        const auto* user = dynamic_cast<const TwResource*>(cursor->Next());
        if (user != nullptr && user->removed == 0) {
            out[Narrow(user->Login)] = user->IsAdministrator != 0 || user->IsSuperAdministrator != 0;
        }
    }
    return out;
}

// The names of the storages beneath "data".
std::vector<std::string> StoredContainers(const fs::path& data) {
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    EXPECT_EQ(root->Open((data / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    std::vector<tools::StorageElement> elements;
    EXPECT_EQ(root->OpenSubStorage("data")->GetElements(elements), tools::kStorageOk);
    std::vector<std::string> out;
    for (const tools::StorageElement& e : elements) {
        if (e.is_storage) out.push_back(e.name);
    }
    return out;
}

class TwServerDeliveryRightsTest : public twserver_test::ListedPeerTest {
protected:
    TwServerDeliveryRightsTest() : ListedPeerTest("tw_delivery_rights") {}

    std::vector<twserver_test::UserRecord> Users() const override {
        return {{u"ann-uid", u"ann", u"ann-pw", twserver_test::AdministratorFlags()},
                {u"bob-uid", u"bob", u"bob-pw", {}},
                {u"carol-uid", u"carol", u"carol-pw", {}}};
    }

    void Insert(Client& client, const char16_t* owner, const char16_t* uid, const char16_t* title,
                std::vector<UString> invited) {
        client.view->updateContainer(UString(kEvents), UString(owner),
                                     Change(TwContainerLayer::UpdateAdded, UString(uid),
                                            {{u"Title", Text(UString(title))},
                                             {u"Location", Text(UString(u"Room 4"))},
                                             {u"StartDate", At(20260312, 9000000)},
                                             {u"EndDate", At(20260312, 10000000)},
                                             {u"Participants", Attendees(invited)}}));
    }
    // The line this server logs for a refused delivery about uid into owner's calendar.
    static std::string Refused(const char* uid, const char* owner) {
        return std::string("a delivery about \"") + uid + "\" into the calendar of \"" + owner + "\"";
    }

};

// bob reuses the uids of ann's own items, and of carol's copy of ann's
// meeting, in items of his own that invite them: his calendar takes them,
// theirs do not change, and each refusal is logged.
TEST_F(TwServerDeliveryRightsTest, ReusedUidsNeitherOverwriteNorRemoveAnothersItems) {
    Client ann = LogIn(u"ann", u"ann-pw");
    Client bob = LogIn(u"bob", u"bob-pw");
    Client carol = LogIn(u"carol", u"carol-pw");
    Reference<Listener> onCarol(new Listener());
    const int32_t carolQuery = carol.view->createQuery(UString(kEvents), UString(u"carol-uid"), TwPropertySetQuery(),
                                                       Names({u"Title"}), Reference<XQueryListener>(onCarol.get()));
    Insert(ann, u"ann-uid", u"pub-0", u"Ann's", {});
    Insert(ann, u"ann-uid", u"pub-1", u"Ann's second", {});
    Insert(ann, u"ann-uid", u"M1", u"Review", {Url(u"carol")});
    ASSERT_TRUE(onCarol->WaitFor({TwContainerLayer::UpdateAdded, "M1"}, std::nullopt, kLimit)) << server_->Output();

    Insert(bob, u"bob-uid", u"pub-0", u"Bob's", {Url(u"ann")});
    Insert(bob, u"bob-uid", u"pub-1", u"Bob's second", {Url(u"ann")});
    TwPropertySetUpdateList removal;
    removal.Append()->Uid = UString(u"pub-1");
    removal.At(0)->Type = TwContainerLayer::UpdateRemoved;
    bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"), removal);
    Insert(bob, u"bob-uid", u"M1", u"Bob's review", {Url(u"carol")});
    for (const auto& [uid, owner, count] : {std::tuple{"pub-0", "ann-uid", 1}, std::tuple{"pub-1", "ann-uid", 2},
                                           std::tuple{"M1", "carol-uid", 1}}) {
        EXPECT_TRUE(server_->ReadUntilCount(Refused(uid, owner), static_cast<size_t>(count), kLimit))
            << uid << "\n" << server_->Output();
    }
    carol.view->coreReleaseQuery(carolQuery);
    (void)carol.view->getOptions();
    ann = Client();
    bob = Client();
    carol = Client();
    Stop();
    EXPECT_NE(last_.find("the item is organised in this calendar"), std::string::npos) << last_;
    EXPECT_NE(last_.find("the stored item has another organiser"), std::string::npos) << last_;
    const std::map<std::string, Stored> annWants = {
        {"pub-0", {"Ann's", "Room 4"}}, {"pub-1", {"Ann's second", "Room 4"}}, {"M1", {"Review", "Room 4"}}};
    EXPECT_EQ(StoredEvents(data(), UString(u"ann-uid")), annWants);
    const std::map<std::string, Stored> carolWants = {{"M1", {"Review", "Room 4"}}};
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")), carolWants);
    const std::map<std::string, Stored> bobWants = {{"pub-0", {"Bob's", "Room 4"}}, {"M1", {"Bob's review", "Room 4"}}};
    EXPECT_EQ(StoredEvents(data(), UString(u"bob-uid")), bobWants);
}

// Logged in as the delivery account, as a listed peer may: every write
// that is not a copy of an item organised on the peer is refused, with its
// reason, and nothing is stored.
TEST_F(TwServerDeliveryRightsTest, TheDeliveryAccountAdministersNothingAndWritesNoItemOrganisedHere) {
    {
        Client ann = LogIn(u"ann", u"ann-pw");
        Insert(ann, u"ann-uid", u"pub-0", u"Ann's", {Url(u"carol")});
        Client carol = LogIn(u"carol", u"carol-pw");
        const auto end = std::chrono::steady_clock::now() + kLimit;
        TwPropertySetUpdateList copy;
        while (copy.Count() == 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            carol.view->query(copy, UString(kEvents), UString(u"carol-uid"), TwPropertySetQuery(), Names({u"Title"}));
        }
        ASSERT_EQ(copy.Count(), 1u) << server_->Output();
    }
    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword));
    const UString onPeer = Url(u"mallory", peerPort_);

    struct Case {
        const char* what;
        const char16_t* path;
        const char16_t* owner;
        TwPropertySetUpdateList changes;
    };
    const Case cases[] = {
        {"bob made an administrator", u"Rights.Resources", u"",
         Change(TwContainerLayer::UpdateChanged, UString(u"bob-uid"), {{u"IsAdministrator", Flag(true)}})},
        {"a user added", u"Rights.Resources", u"",
         Change(TwContainerLayer::UpdateAdded, UString(u"mallory-uid"), {{u"Login", Text(UString(u"mallory"))}})},
        {"carol renamed", u"Rights.Resources", u"",
         Change(TwContainerLayer::UpdateChanged, UString(u"carol-uid"), {{u"Login", Text(UString(u"carla"))}})},
        {"ann's item retitled as her own", kDelivered, u"ann-uid",
         Change(TwContainerLayer::UpdateAdded, UString(u"pub-0"),
                {{u"Title", Text(UString(u"Hijacked"))}, {u"Owner", Organiser(Url(u"ann"))}})},
        {"ann's item retitled as the peer's", kDelivered, u"ann-uid",
         Change(TwContainerLayer::UpdateAdded, UString(u"pub-0"),
                {{u"Title", Text(UString(u"Hijacked"))}, {u"Owner", Organiser(onPeer)}})},
        {"ann's item cancelled", kDelivered, u"ann-uid",
         Change(TwContainerLayer::UpdateRemoved, UString(u"pub-0"), {{u"Owner", Organiser(onPeer)}})},
        {"carol's copy retitled by another organiser", kDelivered, u"carol-uid",
         Change(TwContainerLayer::UpdateAdded, UString(u"pub-0"),
                {{u"Title", Text(UString(u"Hijacked"))}, {u"Owner", Organiser(onPeer)}})},
        {"an item said to be bob's put in carol's calendar", kDelivered, u"carol-uid",
         Change(TwContainerLayer::UpdateAdded, UString(u"forged"),
                {{u"Title", Text(UString(u"From bob"))}, {u"Owner", Organiser(Url(u"bob"))}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(peer.view->updateContainer(UString(c.path), UString(c.owner), c.changes),
                     binding::AccessDeniedException);
    }
    binding::Sequence options(binding::PropertyValueType());
    EXPECT_THROW(peer.view->setOptions(options), binding::AccessDeniedException);
    // What a listed peer may do still works: a copy of its own user's item.
    EXPECT_NO_THROW(peer.view->updateContainer(
        UString(kDelivered), UString(u"bob-uid"),
        Change(TwContainerLayer::UpdateAdded, UString(u"P1"),
               {{u"Title", Text(UString(u"Mallory's"))}, {u"Owner", Organiser(onPeer)}})));

    peer = Client();
    Stop();
    const std::map<std::string, bool> users = StoredUsers(data());
    EXPECT_EQ(users.count("mallory"), 0u);
    EXPECT_EQ(users.count("carla"), 0u);
    EXPECT_EQ(users.at("bob"), false);
    EXPECT_EQ(StoredEvents(data(), UString(u"ann-uid")).at("pub-0"), (Stored{"Ann's", "Room 4"}));
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")).at("pub-0"), (Stored{"Ann's", "Room 4"}));
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")).count("forged"), 0u);
    EXPECT_EQ(StoredEvents(data(), UString(u"bob-uid")).count("P1"), 1u);
}

// The delivery login from an address no listed server has is refused even
// with the right password; every refused login is logged with its address,
// never with the password.
TEST_F(TwServerDeliveryRightsTest, TheDeliveryLoginComesOnlyFromListedServersAndRefusalsAreLogged) {
    const SecondPeerRelay relay(server_->Port());
    for (bool byUid : {true, false}) {
        SCOPED_TRACE(byUid ? "by uid" : "by login");
        Client stranger = twserver_test::Connect(relay.Url());
        ASSERT_TRUE(stranger.view);
        const auto login = [&] {
            if (byUid) {
                stranger.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword));
            } else {
                stranger.view->login(UString(u"interoperability"), binding::Wide(kPeerPassword));
            }
        };
        EXPECT_THROW(login(), binding::AccessDeniedException);
    }
    EXPECT_TRUE(server_->ReadUntilCount("\"interoperability\" from 127.0.0.2 is refused", 2, kLimit))
        << server_->Output();
    Client bob = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(bob.view);
    EXPECT_THROW(bob.view->login(UString(u"bob"), UString(u"wrong-guess")), binding::AccessDeniedException);
    EXPECT_TRUE(server_->ReadUntil("a login as \"bob\" from 127.0.0.1 is refused", kLimit)) << server_->Output();
    // From the listed address it is taken.
    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    EXPECT_NO_THROW(peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword)));
    EXPECT_EQ(server_->Output().find("wrong-guess"), std::string::npos);
    EXPECT_EQ(server_->Output().find(kPeerPassword), std::string::npos);
}

// An invitation to a URL whose user part is empty reaches no calendar: it
// is told as such; a delivery straight into the calendar of no user here
// is refused where it arrives.
TEST_F(TwServerDeliveryRightsTest, AnInvitationToAUrlThatNamesNoUserReachesNoCalendar) {
    const UString crafted(binding::Wide(".schedule://../../../x/pwn5@127.0.0.1:" + port_ + "/"));
    Client ann = LogIn(u"ann", u"ann-pw");
    Insert(ann, u"ann-uid", u"M9", u"Review", {crafted, Url(u"carol")});
    EXPECT_TRUE(server_->ReadUntil("about M9 to " + Narrow(crafted) + " not delivered: the server has no user of that name",
                                   kLimit))
        << server_->Output();
    // Asked straight, the receiving side refuses a calendar for nobody too.
    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword));
    for (const char16_t* owner : {u"", u"nobody-uid"}) {
        EXPECT_THROW(peer.view->updateContainer(UString(kDelivered), UString(owner),
                                                Change(TwContainerLayer::UpdateAdded, UString(u"X1"),
                                                       {{u"Title", Text(UString(u"Stray"))}})),
                     binding::ContainerNotExistsException);
    }
    ann = Client();
    peer = Client();
    Stop();
    EXPECT_NE(last_.find("a delivery into the calendar of \"\" is refused: no user of that uid here"), std::string::npos)
        << last_;
    for (const std::string& name : StoredContainers(data())) EXPECT_NE(name, "nobody-uidEvents");
    // The anonymous record's calendar (a storage may have one) took nothing.
    EXPECT_EQ(StoredEvents(data(), UString()), (std::map<std::string, Stored>{}));
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")).count("M9"), 1u);
}

// A listed peer answers ann's private meeting for its user mallory, and
// with the answer tries to make the item public, give it a reminder that
// mails the peer and retitle it: only mallory's answer is taken. A reply
// from someone the meeting does not list, or into an item without
// participants, is refused and logged; bob cannot answer for carol by
// sending a reply of his own. What is stored is read after the server
// stopped; the accepted reply sent no reply back into ann's own calendar.
TEST_F(TwServerDeliveryRightsTest, APeersReplyChangesOnlyItsOwnParticipantsAnswer) {
    const UString mallory = Url(u"mallory", peerPort_);
    const UString eve = Url(u"eve", peerPort_);
    Client ann = LogIn(u"ann", u"ann-pw");
    const auto privately = [&](const char16_t* uid, const char16_t* title, std::vector<UString> invited) {
        ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                                  Change(TwContainerLayer::UpdateAdded, UString(uid),
                                         {{u"Title", Text(UString(title))},
                                          {u"AccessLevel", Level(TwAccessLevel::kPrivate)},
                                          {u"Reminders", Reminder(TwReminderType::kWindow, u"ann's own")},
                                          {u"StartDate", At(20260312, 9000000)},
                                          {u"EndDate", At(20260312, 10000000)},
                                          {u"Participants", Attendees(invited)}}));
    };
    privately(u"S1", u"Secret", {mallory, Url(u"bob"), Url(u"carol")});
    privately(u"S2", u"Alone", {});
    Client bob = LogIn(u"bob", u"bob-pw");
    const auto end = std::chrono::steady_clock::now() + kLimit;
    TwPropertySetUpdateList copy;
    while (copy.Count() == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        bob.view->query(copy, UString(kEvents), UString(u"bob-uid"), TwPropertySetQuery(), Names({u"Title"}));
    }
    ASSERT_EQ(copy.Count(), 1u) << server_->Output();

    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword));
    const auto reply = [](const char16_t* uid, const UString& from, uint16_t state) {
        constexpr uint16_t kReply = 6;
        return Change(kReply, UString(uid),
                      {{u"Participants", Attendees({from}, state)},
                       {u"AccessLevel", Level(TwAccessLevel::kPublic)},
                       {u"Reminders", Reminder(TwReminderType::kMail, u"mailto:evil@peer")},
                       {u"Title", Text(UString(u"Hijacked"))}});
    };
    EXPECT_NO_THROW(peer.view->updateContainer(UString(kDelivered), UString(u"ann-uid"),
                                               reply(u"S1", mallory, TwParticipantState::kAccepted)));
    for (const auto& [uid, from] : {std::pair{u"S1", eve}, std::pair{u"S2", mallory}}) {
        SCOPED_TRACE(Narrow(UString(uid)) + " from " + Narrow(from));
        EXPECT_THROW(peer.view->updateContainer(UString(kDelivered), UString(u"ann-uid"),
                                                reply(uid, from, TwParticipantState::kDeclined)),
                     binding::AccessDeniedException);
        EXPECT_TRUE(server_->ReadUntil(Refused(Narrow(UString(uid)).c_str(), "ann-uid") + " from 127.0.0.1 is refused: "
                                           "the reply's participant is not among the item's participants",
                                       kLimit))
            << server_->Output();
    }
    // bob's own copy takes no answer of carol's, nor does ann's item.
    constexpr uint16_t kReply = 6;
    EXPECT_THROW(bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                                           Change(kReply, UString(u"S1"),
                                                  {{u"Participants",
                                                    Attendees({Url(u"carol")}, TwParticipantState::kDeclined)}})),
                 binding::AccessDeniedException);
    // mallory's answer reaches carol's copy through ann's calendar: every
    // message that answer made has gone by then.
    Client carol = LogIn(u"carol", u"carol-pw");
    const auto answered = [&] {
        TwPropertySetUpdateList found;
        carol.view->query(found, UString(kEvents), UString(u"carol-uid"), TwPropertySetQuery(), Names({u"Participants"}));
        const TwValueHolder* held =
            found.Count() == 1 ? FindPropertyValueByName(found.At(0)->Values, UString(u"Participants")) : nullptr;
        const auto* list = held != nullptr ? static_cast<const TwValueList*>(held->GetValue()) : nullptr;
        for (uint16_t i = 0; list != nullptr && i < list->Count(); ++i) {
            const auto* p = static_cast<const TwParticipant*>(list->GetObject(i));
            if (p->ResourceUid.IsSet() && *p->ResourceUid.Get() == mallory) return p->State == TwParticipantState::kAccepted;
        }
        return false;
    };
    const auto due = std::chrono::steady_clock::now() + kLimit;
    while (!answered() && std::chrono::steady_clock::now() < due) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(answered()) << server_->Output();

    ann = Client();
    bob = Client();
    carol = Client();
    peer = Client();
    Stop();
    EXPECT_EQ(last_.find("into the calendar of \"ann-uid\" from this server"), std::string::npos) << last_;
    const std::optional<StoredItem> secret = StoredEvent(data(), UString(u"ann-uid"), "S1");
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->title, "Secret");
    EXPECT_EQ(secret->accessLevel, TwAccessLevel::kPrivate);
    EXPECT_EQ(secret->reminders, std::vector<std::string>{"ann's own"});
    const std::map<std::string, uint16_t> answers = {{Narrow(mallory), TwParticipantState::kAccepted},
                                                     {Narrow(Url(u"bob")), TwParticipantState::kNeedsAction},
                                                     {Narrow(Url(u"carol")), TwParticipantState::kNeedsAction}};
    EXPECT_EQ(secret->states, answers);
    const std::optional<StoredItem> alone = StoredEvent(data(), UString(u"ann-uid"), "S2");
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->accessLevel, TwAccessLevel::kPrivate);
    EXPECT_EQ(alone->reminders, std::vector<std::string>{"ann's own"});
    EXPECT_TRUE(alone->states.empty());
}

// A listed peer's invitation, and its change, carry an access level and a
// reminder that mails the peer: the copy in bob's calendar takes the item
// but neither, and keeps the access level bob gave it.
TEST_F(TwServerDeliveryRightsTest, APeersRequestSetsNoneOfTheRecipientsOwnValues) {
    const UString mallory = Url(u"mallory", peerPort_);
    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword));
    const auto request = [&](uint16_t type, const char16_t* title) {
        peer.view->updateContainer(UString(kDelivered), UString(u"bob-uid"),
                                   Change(type, UString(u"P2"),
                                          {{u"Title", Text(UString(title))},
                                           {u"Owner", Organiser(mallory)},
                                           {u"AccessLevel", Level(TwAccessLevel::kPublic)},
                                           {u"Reminders", Reminder(TwReminderType::kMail, u"mailto:evil@peer")}}));
    };
    request(TwContainerLayer::UpdateAdded, u"Mallory's");
    Client bob = LogIn(u"bob", u"bob-pw");
    bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                              Change(TwContainerLayer::UpdateChanged, UString(u"P2"),
                                     {{u"AccessLevel", Level(TwAccessLevel::kPrivate)}}));
    request(TwContainerLayer::UpdateAdded, u"Mallory's, moved");
    bob = Client();
    peer = Client();
    Stop();
    const std::optional<StoredItem> copy = StoredEvent(data(), UString(u"bob-uid"), "P2");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title, "Mallory's, moved");
    EXPECT_EQ(copy->accessLevel, TwAccessLevel::kPrivate);
    EXPECT_TRUE(copy->reminders.empty());
}

// Invitations to calendars this server does not have: one into the
// interoperability account's own calendar is refused where it arrives, and
// one to a login nobody here has is told as that, not as a server missing
// from PeerServers. ann sees both given up with their reasons; nothing is
// stored for the account.
TEST_F(TwServerDeliveryRightsTest, InvitationsToNoUsersCalendarHereAreToldAsSuch) {
    Client ann = LogIn(u"ann", u"ann-pw");
    Insert(ann, u"ann-uid", u"N1", u"Review", {Url(u"interoperability"), Url(u"nobody"), Url(u"carol")});
    const auto problems = [&] {
        TwPropertySetUpdateList found;
        ann.view->query(found, UString(TwDeliveryProblems::kPath), UString(), TwPropertySetQuery(), Names({}));
        std::map<std::string, std::string> out;
        for (uint16_t i = 0; i < found.Count(); ++i) {
            UString recipient, reason;
            const TwValueHolder* r = FindPropertyValueByName(found.At(i)->Values, UString(TwDeliveryProblems::kRecipient));
            const TwValueHolder* w = FindPropertyValueByName(found.At(i)->Values, UString(TwDeliveryProblems::kReason));
            if (r != nullptr && w != nullptr && ExtractUString(*r, recipient) && ExtractUString(*w, reason)) {
                UString host, port, user, path;
                (void)ParseScheduleUrl(recipient, host, port, user, path);
                out[Narrow(user)] = Narrow(reason);
            }
        }
        return out;
    };
    const std::map<std::string, std::string> told = {
        {"interoperability", "the interoperability account's calendar takes no deliveries"},
        {"nobody", "the server has no user of that name"}};
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (problems() != told && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(problems(), told) << server_->Output();
    EXPECT_TRUE(server_->ReadUntil("a notification for nobody at 127.0.0.1:" + port_ +
                                       " is not sent: the server has no user of that name",
                                   kLimit))
        << server_->Output();
    ann = Client();
    Stop();
    EXPECT_EQ(last_.find("not among PeerServers"), std::string::npos) << last_;
    EXPECT_NE(last_.find(Refused("N1", "interoperability") +
                         " from this server is refused: the interoperability account's calendar takes no deliveries"),
              std::string::npos)
        << last_;
    EXPECT_EQ(StoredEvents(data(), UString(u"interoperability")), (std::map<std::string, Stored>{}));
    EXPECT_EQ(StoredEvents(data(), UString(u"carol-uid")).count("N1"), 1u);
}

// A changed InteroperabilityPassword holds from the next start: a peer with
// the one before is refused, one with the new is taken, and the stored
// account verifies only the new one. A start without a change writes
// nothing.
TEST_F(TwServerDeliveryRightsTest, AChangedInteroperabilityPasswordHoldsFromTheNextStart) {
    Stop();
    ASSERT_TRUE(
        test_support::WriteServerSettings(config(), twserver_test::PeerSettings(peerPort_, "changed-after-a-leak")));
    Start();
    ASSERT_TRUE(server_->ReadUntil("the interoperability account's password is now the one InteroperabilityPassword",
                                   kLimit))
        << server_->Output();
    for (const auto& [password, taken] : {std::pair{kPeerPassword, false}, std::pair{"changed-after-a-leak", true}}) {
        SCOPED_TRACE(password);
        Client peer = twserver_test::Connect(server_->Url());
        ASSERT_TRUE(peer.view);
        if (taken) {
            EXPECT_NO_THROW(peer.view->loginByUid(UString(u"interoperability"), binding::Wide(password)));
        } else {
            EXPECT_THROW(peer.view->loginByUid(UString(u"interoperability"), binding::Wide(password)),
                         binding::AccessDeniedException);
        }
    }
    Stop();
    Start();
    Stop();
    EXPECT_EQ(last_.find("password is now"), std::string::npos) << last_;
    tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
    ASSERT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
    TwStoredContainer users(UString(u"Resources"), root->OpenSubStorage("data")->OpenSubStorage("Resources"),
                            GetTwResourceClass());
    const auto* account = dynamic_cast<const TwResource*>(users.FindByUid(UString(u"interoperability")));
    ASSERT_NE(account, nullptr);
    EXPECT_TRUE(VerifyResourcePassword(*account, UString(u"changed-after-a-leak")));
    EXPECT_FALSE(VerifyResourcePassword(*account, binding::Wide(kPeerPassword)));
}

}  // namespace
