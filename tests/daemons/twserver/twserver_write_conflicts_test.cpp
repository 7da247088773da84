// No write on a real twserver overwrites another unsaid, read back from
// the storage with the server stopped:
// - a participant's answer stays his, whoever writes the participant list
//   after him: ann organises "Review" with bob; bob accepts in his copy; ann
//   then writes the list she read before it, plus carol, and every copy
//   (ann's, bob's, carol's) still says bob accepted. Only the organiser's own
//   answer, and one reached by mail, change with her list. A delivered
//   update of a copy (from a listed peer, as another server's organiser
//   sends it) never takes back the answer the copy's owner gave;
// - a change that says what it was read from (the values the item form
//   sends beside its own) is refused, and told why, when another writer
//   changed that value meanwhile; another field, or a value written
//   knowingly over the newer one, goes through; a participant list written
//   over an older one keeps an entry another writer added meanwhile;
// - a write that finds nothing to write is refused with its reason, never
//   answered as stored: the change of a removed item, a copy from one, the
//   removal of a uid that never was, and any change that names no uid. No
//   item gets the empty uid, so none is delivered that nobody could name.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/dataview/BasedOnValues.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/values/TwStructClass.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/storage.h"
#include "tests/daemons/twserver/listed_peer_test.h"
#include "tests/daemons/twserver/twserver_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/twserver_process.h"

namespace {

namespace fs = std::filesystem;
using binding::Narrow;
using binding::UString;
using twserver_test::Attendees;
using twserver_test::Change;
using twserver_test::Client;
using twserver_test::Names;
using twserver_test::Organiser;
using twserver_test::Text;
using State = std::map<std::string, int>;  // participant URL -> answer

constexpr const char16_t* kEvents = u"Client.Rights.Events";
constexpr const char16_t* kDelivered = u"Interop.Events";
using twserver_test::kPeerPassword;
constexpr auto kLimit = std::chrono::seconds(120);
constexpr uint16_t kNeeds = TwParticipantState::kNeedsAction;
constexpr uint16_t kAccepted = TwParticipantState::kAccepted;
constexpr uint16_t kDeclined = TwParticipantState::kDeclined;

UString Mail(const char16_t* name) { return UString(u"mailto:") + UString(name) + UString(u"@example.org"); }

// A participant by calendar URL, or by mail address when url starts with
// "mailto:" (kept in Address too), and his answer.
struct Entry {
    UString url;
    uint16_t state = kNeeds;
};

TwValueHolder List(const std::vector<Entry>& entries) {
    TwParticipantList list;
    for (const Entry& e : entries) {
        TwParticipant p;
        p.ResourceUid.Set(e.url);
        const bool mail = e.url.View().starts_with(u"mailto:");
        if (mail) p.Address = UString(e.url.View().substr(7));
        p.Role = TwParticipantRole::kAttendee;
        p.State = e.state;
        // No mail server here: the one reached by mail gets no notice.
        p.UpdateCalendar = mail ? 0 : 1;
        list.Append(p);
    }
    TwValueHolder h;
    InsertParticipantList(h, list);
    return h;
}

State StateOf(const TwValueList& list) {
    State out;
    for (uint16_t i = 0; i < list.Count(); ++i) {
        const TwParticipant* p = TwStructAt<TwParticipant>(list, i);
        if (p != nullptr && p->ResourceUid.IsSet()) out[Narrow(*p->ResourceUid.Get())] = p->State;
    }
    return out;
}

// The answers in item uid of owner's calendar as the server answers a read;
// empty when there is no such item.
State ReadState(Client& client, const char16_t* owner, const char16_t* uid) {
    TwPropertySetUpdateList found;
    client.view->query(found, UString(kEvents), UString(owner), twserver_test::ByUid(uid), Names({u"Participants"}));
    if (found.Count() == 0) return {};
    const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Participants"));
    if (held == nullptr || held->GetType() != TwStructSequenceType<TwParticipant>()) return {};
    return StateOf(*static_cast<const TwValueList*>(held->GetValue()));
}

bool WaitUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// ann, bob and carol on a server that lists a peer at this machine's address.
class TwServerWriteConflictsTest : public twserver_test::ListedPeerTest {
protected:
    TwServerWriteConflictsTest() : ListedPeerTest("tw_write_conflicts") {}

    std::vector<twserver_test::UserRecord> Users() const override {
        return {{u"ann-uid", u"ann", u"ann-pw", {}},
                {u"bob-uid", u"bob", u"bob-pw", {}},
                {u"carol-uid", u"carol", u"carol-pw", {}}};
    }

    Client LogIn(const char16_t* login) { return ListedPeerTest::LogIn(login, UString(login) + UString(u"-pw")); }
    std::string Key(const char16_t* login) const { return Narrow(Url(login)); }

    // The live events of owner's calendar as stored, by uid.
    std::map<std::string, std::unique_ptr<TwEvent>> StoredEvents(const char16_t* owner) const {
        tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
        EXPECT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
        TwStoredContainer events(UString(u"Events"),
                                 root->OpenSubStorage("data")->OpenSubStorage(Narrow(UString(owner)) + "Events"),
                                 GetTwEventClass());
        std::map<std::string, std::unique_ptr<TwEvent>> out;
        const std::unique_ptr<TwContainerCursor> cursor = events.Query(TwPropertySetQuery());
        while (cursor->HasNext()) {
            const auto* event = dynamic_cast<const TwEvent*>(cursor->Next());
            if (event != nullptr && event->removed == 0) out[Narrow(event->Uid)] = std::make_unique<TwEvent>(*event);
        }
        return out;
    }
    std::unique_ptr<TwEvent> StoredEvent(const char16_t* owner, const char16_t* uid) const {
        auto events = StoredEvents(owner);
        const auto it = events.find(Narrow(UString(uid)));
        return it != events.end() ? std::move(it->second) : nullptr;
    }
    State StoredState(const char16_t* owner, const char16_t* uid) const {
        const std::unique_ptr<TwEvent> event = StoredEvent(owner, uid);
        return event != nullptr ? StateOf(event->Participants) : State{};
    }
    std::map<std::string, std::string> StoredTitles(const char16_t* owner) const {
        std::map<std::string, std::string> out;
        for (const auto& [uid, event] : StoredEvents(owner)) out[uid] = Narrow(event->Title);
        return out;
    }
    // ann's change of E1 writing value to property, read from read.
    static void WriteOver(Client& client, const char16_t* property, const TwValueHolder& value, const TwValueHolder& read) {
        TwPropertySetUpdateList changes = Change(TwContainerLayer::UpdateChanged, UString(u"E1"), {{property, value}});
        TwPropertyValue before;
        before.PropertyName = UString(property);
        before.Value = read;
        AppendBasedOnValue(changes.At(0)->Values, before);
        client.view->updateContainer(UString(kEvents), UString(u"ann-uid"), changes);
    }

};

// bob accepts, then ann writes the list she read before (bob not answered)
// with carol added: bob's answer stays in every copy, carol is invited. The
// same list with bob taken off takes him off. ann's own answer and that of
// a participant reached by mail are hers to write.
TEST_F(TwServerWriteConflictsTest, TheOrganisersOlderListKeepsEveryAnswerItDidNotGive) {
    Client ann = LogIn(u"ann");
    Client bob = LogIn(u"bob");
    Client carol = LogIn(u"carol");
    const UString mail(u"mailto:dora@example.org");
    const std::vector<Entry> read = {{Url(u"ann"), kNeeds}, {Url(u"bob"), kNeeds}, {mail, kNeeds}};
    ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                              Change(TwContainerLayer::UpdateAdded, UString(u"M1"),
                                     {{u"Title", Text(UString(u"Review"))}, {u"Participants", List(read)}}));
    ASSERT_TRUE(WaitUntil([&] { return !ReadState(bob, u"bob-uid", u"M1").empty(); })) << server_->Output();

    bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                              Change(TwContainerLayer::UpdateChanged, UString(u"M1"),
                                     {{u"Participants", List({{Url(u"bob"), kAccepted}})}}));
    ASSERT_TRUE(WaitUntil([&] { return ReadState(ann, u"ann-uid", u"M1")[Key(u"bob")] == kAccepted; }))
        << server_->Output();

    // The list ann read before bob answered, carol added; ann accepts for
    // herself and notes dora's answer that came by mail.
    ann.view->updateContainer(
        UString(kEvents), UString(u"ann-uid"),
        Change(TwContainerLayer::UpdateChanged, UString(u"M1"),
               {{u"Participants",
                 List({{Url(u"ann"), kAccepted}, {Url(u"bob"), kNeeds}, {mail, kDeclined}, {Url(u"carol"), kNeeds}})}}));
    const State wanted = {{Key(u"ann"), kAccepted},
                          {Key(u"bob"), kAccepted},
                          {Narrow(mail), kDeclined},
                          {Key(u"carol"), kNeeds}};
    EXPECT_EQ(ReadState(ann, u"ann-uid", u"M1"), wanted);
    ASSERT_TRUE(WaitUntil([&] { return ReadState(carol, u"carol-uid", u"M1") == wanted; })) << server_->Output();
    ASSERT_TRUE(WaitUntil([&] { return ReadState(bob, u"bob-uid", u"M1") == wanted; })) << server_->Output();

    // Taking bob off is the organiser's to do.
    ann.view->updateContainer(
        UString(kEvents), UString(u"ann-uid"),
        Change(TwContainerLayer::UpdateChanged, UString(u"M1"),
               {{u"Participants", List({{Url(u"ann"), kAccepted}, {mail, kDeclined}, {Url(u"carol"), kNeeds}})}}));
    const State withoutBob = {{Key(u"ann"), kAccepted}, {Narrow(mail), kDeclined}, {Key(u"carol"), kNeeds}};
    ASSERT_TRUE(WaitUntil([&] { return ReadState(carol, u"carol-uid", u"M1") == withoutBob; })) << server_->Output();
    ASSERT_TRUE(WaitUntil([&] { return ReadState(bob, u"bob-uid", u"M1").empty(); })) << server_->Output();

    ann = Client();
    bob = Client();
    carol = Client();
    Stop();
    EXPECT_EQ(StoredState(u"ann-uid", u"M1"), withoutBob);
    EXPECT_EQ(StoredState(u"carol-uid", u"M1"), withoutBob);
}

// An organiser on a listed peer updates bob's copy with a list that still
// says bob has not answered (his reply has not reached her yet): bob's
// copy keeps his answer; her other changes are taken.
TEST_F(TwServerWriteConflictsTest, ADeliveredUpdateNeverTakesBackTheAnswerOfTheCopysOwner) {
    Client peer = twserver_test::Connect(server_->Url());
    ASSERT_TRUE(peer.view);
    peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword));
    const UString organiser = Url(u"jdoe", peerPort_);
    const auto deliver = [&](const char16_t* title) {
        peer.view->updateContainer(UString(kDelivered), UString(u"bob-uid"),
                                   Change(TwContainerLayer::UpdateAdded, UString(u"P1"),
                                          {{u"Title", Text(UString(title))},
                                           {u"Owner", Organiser(organiser)},
                                           {u"Participants", List({{Url(u"bob"), kNeeds}, {Url(u"carol"), kNeeds}})}}));
    };
    deliver(u"Planning");
    Client bob = LogIn(u"bob");
    bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                              Change(TwContainerLayer::UpdateChanged, UString(u"P1"),
                                     {{u"Participants", List({{Url(u"bob"), kAccepted}})}}));
    ASSERT_EQ(ReadState(bob, u"bob-uid", u"P1")[Key(u"bob")], kAccepted);

    deliver(u"Planning moved");
    const State wanted = {{Key(u"bob"), kAccepted}, {Key(u"carol"), kNeeds}};
    EXPECT_EQ(ReadState(bob, u"bob-uid", u"P1"), wanted);
    TwPropertySetUpdateList found;
    bob.view->query(found, UString(kEvents), UString(u"bob-uid"), TwPropertySetQuery(), Names({u"Title"}));
    ASSERT_EQ(found.Count(), 1u);
    UString title;
    const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Title"));
    ASSERT_TRUE(held != nullptr && ExtractUString(*held, title));
    EXPECT_EQ(Narrow(title), "Planning moved");

    peer = Client();
    bob = Client();
    Stop();
    EXPECT_EQ(StoredState(u"bob-uid", u"P1"), wanted);
}

// Two logins of ann change the title, each from the title both read: the
// second is refused and told why, and the first title stays.
TEST_F(TwServerWriteConflictsTest, AChangeOfAValueChangedSinceItWasReadIsRefusedAndTold) {
    Client first = LogIn(u"ann");
    Client second = LogIn(u"ann");
    first.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                                Change(TwContainerLayer::UpdateAdded, UString(u"E1"),
                                       {{u"Title", Text(UString(u"Review"))},
                                        {u"Location", Text(UString(u"Room 1"))},
                                        {u"Participants", List({{Mail(u"bob")}, {Mail(u"cleo")}})}}));

    WriteOver(first, u"Title", Text(UString(u"FirstTitle")), Text(UString(u"Review")));
    try {
        WriteOver(second, u"Title", Text(UString(u"SecondTitle")), Text(UString(u"Review")));
        ADD_FAILURE() << "the second title was answered as stored";
    } catch (const binding::AccessDeniedException& e) {
        EXPECT_EQ(std::string(e.what()), "changed meanwhile by another writer: Title");
    }
    // Another field from the same older read, and the title written knowingly
    // over the newer one, go through.
    EXPECT_NO_THROW(WriteOver(second, u"Location", Text(UString(u"Room 2")), Text(UString(u"Room 1"))));
    EXPECT_NO_THROW(WriteOver(second, u"Title", Text(UString(u"SecondTitle")), Text(UString(u"FirstTitle"))));
    EXPECT_NO_THROW(WriteOver(first, u"Title", Text(UString(u"FirstTitle")), Text(UString(u"SecondTitle"))));

    // first adds dora; second, from the list before, takes cleo off and adds
    // erin: dora stays.
    WriteOver(first, u"Participants", List({{Mail(u"bob")}, {Mail(u"cleo")}, {Mail(u"dora")}}),
              List({{Mail(u"bob")}, {Mail(u"cleo")}}));
    WriteOver(second, u"Participants", List({{Mail(u"bob")}, {Mail(u"erin")}}), List({{Mail(u"bob")}, {Mail(u"cleo")}}));

    first = Client();
    second = Client();
    Stop();
    const std::unique_ptr<TwEvent> stored = StoredEvent(u"ann-uid", u"E1");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(Narrow(stored->Title), "FirstTitle");
    EXPECT_EQ(Narrow(stored->Location), "Room 2");
    EXPECT_EQ(StateOf(stored->Participants), (State{{Narrow(Mail(u"bob")), kNeeds},
                                                    {Narrow(Mail(u"dora")), kNeeds},
                                                    {Narrow(Mail(u"erin")), kNeeds}}));
}

// Each write that finds nothing is refused with its reason and stores
// nothing; nothing of the empty uid reaches ann's calendar.
TEST_F(TwServerWriteConflictsTest, AWriteThatFindsNothingOrNamesNoUidIsRefusedWithItsReason) {
    Client ann = LogIn(u"ann");
    Client bob = LogIn(u"bob");
    const auto write = [&](Client& who, const char16_t* owner, uint16_t type, const char16_t* uid,
                           const char16_t* title) {
        who.view->updateContainer(UString(kEvents), UString(owner),
                                  Change(type, UString(uid), {{u"Title", Text(UString(title))}}));
    };
    write(ann, u"ann-uid", TwContainerLayer::UpdateAdded, u"E1", u"Gone");
    write(ann, u"ann-uid", TwContainerLayer::UpdateAdded, u"E2", u"Kept");
    write(ann, u"ann-uid", TwContainerLayer::UpdateRemoved, u"E1", u"");
    const UString annUrl = Url(u"ann");

    struct Case {
        const char* what;
        std::function<void()> call;
        const char* reason;
    };
    const Case cases[] = {
        {"a change of a removed item", [&] { write(ann, u"ann-uid", TwContainerLayer::UpdateChanged, u"E1", u"Back"); },
         "there is no item \"E1\" here: it was removed, or it never was"},
        {"a copy from a removed item",
         [&] {
             TwPropertyValueList values;
             AppendPropertyValue(values, UString(u"Uid"), Text(UString(u"E3")));
             ann.view->createFromTemplate(UString(kEvents), UString(u"ann-uid"), UString(kEvents), UString(u"ann-uid"),
                                          UString(u"E1"), values);
         },
         "there is no item \"E1\" to copy from: it was removed, or it never was"},
        {"a removal of a uid that never was",
         [&] { write(ann, u"ann-uid", TwContainerLayer::UpdateRemoved, u"never", u""); },
         "there is no item \"never\" here"},
        {"a change naming no uid", [&] { write(ann, u"ann-uid", TwContainerLayer::UpdateChanged, u"", u"Nobody's"); },
         "the change names no item"},
        {"a removal naming no uid", [&] { write(ann, u"ann-uid", TwContainerLayer::UpdateRemoved, u"", u""); },
         "the change names no item"},
        {"an item of the empty uid", [&] { write(ann, u"ann-uid", TwContainerLayer::UpdateAdded, u"", u"Nameless"); },
         "an item's uid may not be empty"},
        {"an item of the empty uid inviting ann",
         [&] {
             bob.view->updateContainer(UString(kEvents), UString(u"bob-uid"),
                                       Change(TwContainerLayer::UpdateAdded, UString(u""),
                                              {{u"Title", Text(UString(u"Planted"))},
                                               {u"Participants", Attendees({annUrl})}}));
         },
         "an item's uid may not be empty"},
        {"a delivery of the empty uid from a listed peer",
         [&] {
             Client peer = twserver_test::Connect(server_->Url());
             ASSERT_TRUE(peer.view);
             peer.view->loginByUid(UString(u"interoperability"), binding::Wide(kPeerPassword));
             peer.view->updateContainer(UString(kDelivered), UString(u"ann-uid"),
                                        Change(TwContainerLayer::UpdateAdded, UString(u""),
                                               {{u"Title", Text(UString(u"Delivered"))},
                                                {u"Owner", Organiser(Url(u"jdoe", peerPort_))},
                                                {u"Participants", Attendees({annUrl})}}));
         },
         "an item's uid may not be empty"},
        {"a change giving an item the empty uid",
         [&] {
             ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                                       Change(TwContainerLayer::UpdateChanged, UString(u"E2"),
                                              {{u"Uid", Text(UString(u""))}}));
         },
         "an item's uid may not be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            ADD_FAILURE() << "answered as stored";
        } catch (const binding::AccessDeniedException& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Removing what is removed already removes nothing and is no fault: a
    // removal sent again after its answer was lost.
    EXPECT_NO_THROW(write(ann, u"ann-uid", TwContainerLayer::UpdateRemoved, u"E1", u""));

    ann = Client();
    bob = Client();
    Stop();
    EXPECT_EQ(StoredTitles(u"ann-uid"), (std::map<std::string, std::string>{{"E2", "Kept"}}));
    EXPECT_TRUE(StoredTitles(u"bob-uid").empty());
}

// An item stored with the empty uid before such items were refused (bob's
// invitation planted in ann's calendar) is no longer out of reach: ann
// removes it, and it stays removed after a restart. A change of it is
// still refused: it names no item another calendar could follow.
TEST_F(TwServerWriteConflictsTest, AnItemStoredWithTheEmptyUidCanBeRemovedButNotChanged) {
    Stop();
    {
        tools::Ref<tools::Storage> root = tools::Make<tools::Storage>();
        ASSERT_EQ(root->Open((data() / "schedule.cal").string(), tools::kStorageReadWrite), tools::kStorageOk);
        TwStoredContainer events(UString(u"Events"), root->OpenSubStorage("data")->OpenSubStorage("ann-uidEvents"),
                                 GetTwEventClass());
        ASSERT_EQ(events.GetLoadError(), 0u) << events.GetLoadErrorText();
        TwPropertyValueList values;
        AppendPropertyValue(values, UString(u"Uid"), Text(UString()));
        AppendPropertyValue(values, UString(u"Title"), Text(UString(u"Planted")));
        events.ResolveValueHandles(values);
        ASSERT_NE(events.InsertObject(values), nullptr);
    }
    ASSERT_EQ(StoredTitles(u"ann-uid"), (std::map<std::string, std::string>{{"", "Planted"}}));
    ASSERT_NO_FATAL_FAILURE(Start());

    Client ann = LogIn(u"ann");
    try {
        ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                                  Change(TwContainerLayer::UpdateChanged, UString(), {{u"Title", Text(UString(u"Mine"))}}));
        ADD_FAILURE() << "the change of the empty uid was answered as stored";
    } catch (const binding::AccessDeniedException& e) {
        EXPECT_NE(std::string(e.what()).find("the change names no item"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(WaitUntil([&] {
        return server_->Output().find("a write into the calendar of \"ann-uid\" is refused: the change names no item") !=
               std::string::npos;
    })) << server_->Output();
    EXPECT_NO_THROW(ann.view->updateContainer(UString(kEvents), UString(u"ann-uid"),
                                              Change(TwContainerLayer::UpdateRemoved, UString(), {})));

    ann = Client();
    Stop();
    ASSERT_NO_FATAL_FAILURE(Start());
    Stop();
    EXPECT_TRUE(StoredTitles(u"ann-uid").empty());
}

}  // namespace
