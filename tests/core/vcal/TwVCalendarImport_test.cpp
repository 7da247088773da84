// vCalendar read into events and tasks through exchange cursors over a real
// data view: new items, requests, replies and cancellations with the
// organiser and rights checks, and the readers of values, date-times in
// their zones and alarms on an item's own property set.
#include "core/vcal/TwVCalendar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwReminder.h"
#include "core/items/TwResource.h"
#include "core/items/TwTask.h"
#include "core/remote/TwScheduleUrl.h"
#include "platform/objmodel/cursor_parts.h"
#include "exchange_test_support.h"
#include "vcal_fixture.h"

namespace {

using binding::Reference;
using binding::UString;
using binding::XPropertyAccessor;
// The fixture: the exchange's own, or the one a test program names before
// it includes this file.
#ifdef EXCHANGE_TEST_FIXTURE
using ExchangeTest = EXCHANGE_TEST_FIXTURE;
#else
using exchangetest::ExchangeTest;
#endif
using tools::Date;
using tools::DateTime;
using tools::Time;
using namespace std::string_literals;

// Lines joined by CR LF.
std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text.append(line).append("\r\n");
    return text;
}

TwParticipant Person(const char16_t* address, const char16_t* name, uint16_t role) {
    TwParticipant p;
    p.Address = UString(address);
    p.Name = UString(name);
    p.Role = role;
    p.ResourceUid.Set(UString(u"mailto:").Concat(address));
    return p;
}

// An invitation in a's calendar from org@example.org, with two participants.
TwEvent Invitation(const char16_t* uid) {
    TwEvent event;
    event.Uid = UString(uid);
    event.Title = UString(u"Planning");
    event.StartDate = DateTime(Date(1999, 3, 1), Time(10, 30));
    event.EndDate = DateTime(Date(1999, 3, 1), Time(11, 30));
    event.Owner = Person(u"org@example.org", u"Org", TwParticipantRole::kOrganiser);
    event.Participants.Append(Person(u"ann@example.org", u"Ann", TwParticipantRole::kAttendee));
    event.Participants.Append(Person(u"bo@example.org", u"Bo", TwParticipantRole::kAttendee));
    return event;
}

class ImportTest : public ExchangeTest {
protected:
    void Import(TwVCalendar& calendar, const std::string& text, const char16_t* viewLogin = u"alice",
                bool events = true) {
        ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        const Reference<objmodel::XCursor> cursor = ForImport(viewLogin, u"a", events);
        ASSERT_TRUE(cursor);
        if (events) {
            calendar.ImportEvents(cursor);
        } else {
            calendar.ImportTasks(cursor);
        }
    }
    // Alice's calendar URL, which makes an item hers.
    UString AliceUrl() {
        UString url;
        MakeScheduleUrl(url, server_->GetHostName(), server_->GetPort(), UString(u"alice"), UString());
        return url;
    }
    // An item of alice's own, with the invited ann and bo.
    TwEvent Own(const char16_t* uid) {
        TwEvent event = Invitation(uid);
        event.Owner = Person(u"alice@example.org", u"Alice", TwParticipantRole::kOrganiser);
        event.Owner.ResourceUid.Set(AliceUrl());
        return event;
    }
    // The organiser lines of an import: address and calendar URL.
    std::string Organiser(const char* address, const UString& url) {
        return std::string("ATTENDEE;ROLE=ORGANIZER;X-KEY=K9:") + address + "\r\nX-CALENDARURL;X-KEY=K9:" +
               url.ToBytes(9) + "\r\n";
    }
    TwEvent* Event(const char16_t* uid) { return dynamic_cast<TwEvent*>(Stored(u"a", UString(uid))); }
    const TwParticipant* ParticipantOf(const TwEvent& event, const char16_t* address) {
        for (uint16_t i = 0; i < event.Participants.Count(); ++i) {
            if (event.Participants.At(i)->Address == UString(address)) return event.Participants.At(i);
        }
        return nullptr;
    }
};

TEST_F(ImportTest, NewEventsAreInsertedWithOrganiserCategoriesAndFreshUids) {
    TwVCalendar calendar;
    Import(calendar, Lines({"BEGIN:VCALENDAR", "VERSION:1.0",
                            "BEGIN:VEVENT", "UID:n1", "DESCRIPTION;ENCODING=QUOTED-PRINTABLE:First line=0D=0Asecond",
                            "DTSTART:19990301T103000Z", "DTEND:19990301T113000Z",
                            "ATTENDEE;ROLE=ORGANIZER:org@example.org",
                            "ATTENDEE;ROLE=ATTENDEE;STATUS=TENTATIVE:ann@example.org", "CATEGORIES:Work;Private",
                            "END:VEVENT",
                            "BEGIN:VEVENT", "SUMMARY:No uid", "END:VEVENT",
                            "BEGIN:VEVENT", "UID:", "SUMMARY:Empty uid", "END:VEVENT",
                            "END:VCALENDAR"}));
    EXPECT_EQ(calendar.GetRefusedCount(), 0u);
    // Each without a uid of its own got a fresh one.
    std::set<std::string> uids;
    TwStoredContainer* events = server_->GetBaseContainer(UString(u"Events"), UString(u"a"));
    auto all = events->Query(TwPropertySetQuery());
    for (TwObject* o = all->Next(); o != nullptr; o = all->Next()) {
        uids.insert(binding::Narrow(dynamic_cast<TwScheduleItem*>(o)->Uid));
    }
    EXPECT_EQ(uids.size(), 3u);
    EXPECT_EQ(uids.count(""), 0u);
    EXPECT_EQ(uids.count("n1"), 1u);
    const TwEvent* made = Event(u"n1");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Title, UString(u"First line"));
    EXPECT_EQ(made->StartDate, DateTime(Date(1999, 3, 1), Time(10, 30)));
    EXPECT_EQ(made->Extra().Categories, UString(u"Work,Private"));
    EXPECT_EQ(made->Owner.Address, UString(u"org@example.org"));
    EXPECT_EQ(made->Owner.Role, TwParticipantRole::kOrganiser);
    ASSERT_EQ(made->Participants.Count(), 1u);
    const TwParticipant& ann = *made->Participants.At(0);
    EXPECT_EQ(ann.Name, UString(u"ann@example.org"));
    ASSERT_TRUE(ann.ResourceUid.IsSet());
    EXPECT_EQ(*ann.ResourceUid.Get(), UString(u"mailto:ann@example.org"));
    EXPECT_EQ(ann.State, TwParticipantState::kTentative);
}

TEST_F(ImportTest, ReplySetsOnlyTheStateAndNotesOfItsParticipant) {
    Insert(*viewA_, u"a", Own(u"m1"));
    TwVCalendar calendar;
    Import(calendar, Lines({"BEGIN:VCALENDAR",
                            "BEGIN:VEVENT", "UID:m1", "X-METHOD:REPLY", "SUMMARY:Hijacked",
                            "ATTENDEE;ROLE=ATTENDEE;STATUS=ACCEPTED;X-KEY=K0:ann@example.org",
                            "X-NAME;X-KEY=K0:Someone else", "X-NOTES;X-KEY=K0:See you", "END:VEVENT",
                            "END:VCALENDAR"}));
    const TwEvent* event = Event(u"m1");
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->Title, UString(u"Planning"));
    const TwParticipant* ann = ParticipantOf(*event, u"ann@example.org");
    const TwParticipant* bo = ParticipantOf(*event, u"bo@example.org");
    ASSERT_TRUE(ann != nullptr && bo != nullptr);
    EXPECT_EQ(ann->State, TwParticipantState::kAccepted);
    EXPECT_EQ(ann->Notes, UString(u"See you"));
    EXPECT_EQ(ann->Name, UString(u"Ann"));
    EXPECT_EQ(bo->State, TwParticipantState::kNeedsAction);
    EXPECT_EQ(calendar.GetRefusedCount(), 0u);
    // It changed the stored item and added none.
    EXPECT_EQ(calendar.GetStoredCount(), 1u);
    EXPECT_EQ(calendar.GetReplacedCount(), 1u);
}

TEST_F(ImportTest, ReplyNamingSeveralOrUnknownParticipantsIsRefused) {
    Insert(*viewA_, u"a", Own(u"m1"));
    const char* replies[] = {
        // Two participants at once.
        "ATTENDEE;STATUS=DECLINED:ann@example.org\r\nATTENDEE;STATUS=DECLINED:bo@example.org\r\n",
        // Nobody of the item.
        "ATTENDEE;STATUS=DECLINED:eve@example.org\r\n",
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        TwVCalendar calendar;
        Import(calendar, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:m1\r\nX-METHOD:REPLY\r\n" + std::string(reply) +
                             "END:VEVENT\r\nEND:VCALENDAR\r\n");
        EXPECT_EQ(calendar.GetRefusedCount(), 1u);
        const TwEvent* event = Event(u"m1");
        ASSERT_NE(event, nullptr);
        for (uint16_t i = 0; i < event->Participants.Count(); ++i) {
            EXPECT_EQ(event->Participants.At(i)->State, TwParticipantState::kNeedsAction);
        }
    }
    // A reply for an item that is not there changes nothing and stores nothing.
    TwVCalendar calendar;
    Import(calendar, Lines({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:gone", "X-METHOD:REPLY",
                            "ATTENDEE:ann@example.org", "END:VEVENT", "END:VCALENDAR"}));
    EXPECT_EQ(CountStored(u"a"), 1u);
    EXPECT_EQ(calendar.GetRefusedCount(), 0u);
}

TEST_F(ImportTest, CancelRemovesAnInvitationOnlyForItsOrganiser) {
    struct Case {
        const char* label;
        const char* organiser;  // the ATTENDEE line, or empty
        bool removed;
    };
    const Case cases[] = {
        {"from the organiser", "ATTENDEE;ROLE=ORGANIZER:ORG@example.org\r\n", true},
        {"from another", "ATTENDEE;ROLE=ORGANIZER:eve@example.org\r\n", false},
        {"from nobody", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Insert(*viewA_, u"a", Invitation(u"c1"));
        ASSERT_NE(Event(u"c1"), nullptr);
        TwVCalendar calendar;
        Import(calendar, std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:c1\r\nX-METHOD:CANCEL\r\n") +
                             c.organiser + "END:VEVENT\r\nEND:VCALENDAR\r\n");
        EXPECT_EQ(calendar.GetRefusedCount(), c.removed ? 0u : 1u);
        EXPECT_EQ(Event(u"c1") == nullptr, c.removed);
        EXPECT_EQ(CountStored(u"a"), c.removed ? 0u : 1u);
    }
}

TEST_F(ImportTest, RequestReplacesAnItemOnlyForItsOrganiser) {
    struct Case {
        const char* label;
        std::string organiser;
        bool replaced;
    };
    const Case cases[] = {
        {"the owner's calendar", Organiser("alice@example.org", AliceUrl()), true},
        {"the owner's calendar under another address", Organiser("al@example.org", AliceUrl()), true},
        {"another calendar", Organiser("eve@example.org", UString(u"mailto:eve@example.org")), false},
        {"the owner's address from another calendar",
         Organiser("alice@example.org", UString(u"mailto:alice@example.org")), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Insert(*viewA_, u"a", Own(u"r1"));
        TwVCalendar calendar;
        Import(calendar, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:r1\r\nX-METHOD:REQUEST\r\nSUMMARY:Moved\r\n" +
                             c.organiser + "END:VEVENT\r\nEND:VCALENDAR\r\n");
        EXPECT_EQ(calendar.GetRefusedCount(), c.replaced ? 0u : 1u);
        EXPECT_EQ(calendar.GetStoredCount(), c.replaced ? 1u : 0u);
        EXPECT_EQ(calendar.GetReplacedCount(), c.replaced ? 1u : 0u);
        ASSERT_NE(Event(u"r1"), nullptr);
        EXPECT_EQ(Event(u"r1")->Title, UString(c.replaced ? u"Moved" : u"Planning"));
        EXPECT_EQ(CountStored(u"a"), 1u);
    }
}

// Mail acts for nobody: a request or cancel is taken only from the
// organiser of another's item (an invitation), a reply only from a
// participant of alice's own item, never in her name.
TEST_F(ImportTest, MailIsTakenOnlyFromTheItemsOrganiserOrItsOneReplyingParticipant) {
    struct Case {
        const char* label;
        const char* sender;
        const char* method;
        std::string lines;  // organiser and participants of the mail
        bool own;           // the stored item is alice's own, else org's invitation
        bool applied;
    };
    const std::string alice = Organiser("alice@example.org", AliceUrl());
    const std::string org = "ATTENDEE;ROLE=ORGANIZER:org@example.org\r\n";
    const Case cases[] = {
        {"request from its organiser, any case", "Org@Example.ORG", "REQUEST", org, false, true},
        {"request naming its organiser, from another", "eve@example.org", "REQUEST", org, false, false},
        {"request from the user to her own item", "alice@example.org", "REQUEST", alice, true, false},
        {"request from the user to another's item", "alice@example.org", "REQUEST", alice, false, false},
        {"request without organiser", "org@example.org", "REQUEST", "", false, false},
        {"cancel from its organiser", "org@example.org", "CANCEL", org, false, true},
        {"cancel from another", "ann@example.org", "CANCEL", org, false, false},
        {"cancel without organiser", "org@example.org", "CANCEL", "", false, false},
        {"cancel of her own item from herself", "alice@example.org", "CANCEL", alice, true, false},
        {"reply from its participant", "ann@example.org", "REPLY", "ATTENDEE;STATUS=DECLINED:ann@example.org\r\n",
         true, true},
        {"reply naming another participant", "ann@example.org", "REPLY",
         "ATTENDEE;STATUS=DECLINED:bo@example.org\r\n", true, false},
        {"reply into another's item", "ann@example.org", "REPLY", "ATTENDEE;STATUS=DECLINED:ann@example.org\r\n",
         false, false},
        // The mail's own calendar URLs name whom the sender would be.
        {"request from another with its organiser's mail URL", "eve@example.org", "REQUEST",
         Organiser("eve@example.org", UString(u"mailto:org@example.org")), false, false},
        {"cancel from another with its organiser's mail URL", "ann@example.org", "CANCEL",
         Organiser("ann@example.org", UString(u"mailto:org@example.org")), false, false},
        {"reply with another participant's mail URL", "ann@example.org", "REPLY",
         "ATTENDEE;STATUS=DECLINED;X-KEY=K9:ann@example.org\r\nX-CALENDARURL;X-KEY=K9:mailto:bo@example.org\r\n",
         true, false},
    };
    char16_t uid[] = u"s0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ++uid[1];
        const std::string method = c.method;
        Insert(*viewA_, u"a", c.own ? Own(uid) : Invitation(uid));
        const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + UString(uid).ToBytes(9) +
                                 "\r\nSUMMARY:Moved\r\nX-METHOD:" + method + "\r\n" + c.lines +
                                 "END:VEVENT\r\nEND:VCALENDAR\r\n";
        TwImportPlan plan;
        for (TwImportPlan* planned : {&plan, static_cast<TwImportPlan*>(nullptr)}) {
            TwVCalendar calendar;
            calendar.UserCalendarUrl = AliceUrl();
            calendar.SenderAddress = UString::FromBytes(c.sender, 9);
            calendar.Plan = planned;
            // The server itself keeps a copy's content as its organiser sent it.
            if (planned == nullptr && c.applied && method == "REQUEST") {
                EXPECT_THROW(Import(calendar, text), binding::AccessDeniedException);
                continue;
            }
            Import(calendar, text);
            EXPECT_EQ(calendar.GetRefusedCount(), c.applied ? 0u : 1u);
            if (planned == nullptr && method == "CANCEL") EXPECT_EQ(calendar.GetRemovedCount(), c.applied ? 1u : 0u);
        }
        EXPECT_EQ(plan.Count(TwImportPlan::Action::kRefuse), c.applied ? 0u : 1u);
        EXPECT_EQ(plan.CountChanges(), c.applied ? 1u : 0u);
        const TwEvent* event = Event(uid);
        if (method == "CANCEL") {
            EXPECT_EQ(event == nullptr, c.applied);
            continue;
        }
        ASSERT_NE(event, nullptr);
        if (method == "REQUEST") {
            EXPECT_EQ(event->Title, UString(u"Planning"));
        } else {
            EXPECT_EQ(ParticipantOf(*event, u"ann@example.org")->State,
                      c.applied ? TwParticipantState::kDeclined : TwParticipantState::kNeedsAction);
            EXPECT_EQ(ParticipantOf(*event, u"bo@example.org")->State, TwParticipantState::kNeedsAction);
        }
    }
    // A new item is taken only from an organiser other than the user.
    for (const auto& [organiser, taken] : {std::pair{org, true}, std::pair{alice, false}, std::pair{std::string(), false}}) {
        ++uid[1];
        TwVCalendar calendar;
        calendar.UserCalendarUrl = AliceUrl();
        calendar.SenderAddress = UString(organiser == org ? u"org@example.org" : u"alice@example.org");
        Import(calendar, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + UString(uid).ToBytes(9) +
                             "\r\nX-METHOD:REQUEST\r\n" + organiser + "END:VEVENT\r\nEND:VCALENDAR\r\n");
        EXPECT_EQ(Event(uid) != nullptr, taken) << organiser;
    }
}

// With a plan an import stores nothing; the plan names each change, its
// refusals with why, and whom the server would tell of alice's own items
// (each calendar once, under the name the file gives it).
TEST_F(ImportTest, APlanStoresNothingAndNamesWhatTheImportWouldDoAndWhomItTells) {
    TwEvent own = Own(u"p-own");
    for (uint16_t i = 0; i < own.Participants.Count(); ++i) own.Participants.At(i)->UpdateCalendar = 1;
    Insert(*viewA_, u"a", own);
    Insert(*viewA_, u"a", Own(u"p-kept"));
    Insert(*viewA_, u"a", Invitation(u"p-org"));
    const std::string carol = "ATTENDEE;X-KEY=K1:carol@example.org\r\nX-NAME;X-KEY=K1:Not Carol\r\n"
                              "X-CALENDARURL;X-KEY=K1:.schedule://carol@127.0.0.1:7117/\r\n"
                              "X-UPDATECALENDAR;X-KEY=K1:TRUE\r\n";
    const std::string text =
        "BEGIN:VCALENDAR\r\n"
        "BEGIN:VEVENT\r\nUID:p-new\r\nSUMMARY:Innocent\r\nDTSTART:20260312T090000Z\r\nDTEND:20260312T100000Z\r\n" +
        carol + "END:VEVENT\r\n" +
        "BEGIN:VEVENT\r\nUID:p-kept\r\nSUMMARY:Later\r\nDTSTART:19990301T120000Z\r\nDTEND:19990301T130000Z\r\n"
        "END:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:p-org\r\nSUMMARY:Mine now\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n"
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:p-own\r\nX-METHOD:CANCEL\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    TwVCalendar calendar;
    calendar.UserCalendarUrl = AliceUrl();
    TwImportPlan plan;
    calendar.Plan = &plan;
    Import(calendar, text);
    EXPECT_EQ(CountStored(u"a"), 3u);
    EXPECT_EQ(Event(u"p-kept")->Title, UString(u"Planning"));
    EXPECT_EQ(calendar.GetStoredCount(), 0u);
    EXPECT_EQ(calendar.GetRemovedCount(), 0u);

    using Action = TwImportPlan::Action;
    EXPECT_EQ(plan.Count(Action::kAdd), 1u);
    EXPECT_EQ(plan.Count(Action::kReplace), 1u);
    EXPECT_EQ(plan.Count(Action::kRemove), 1u);
    EXPECT_EQ(plan.Count(Action::kRefuse), 1u);
    ASSERT_EQ(plan.GetItems(Action::kReplace).size(), 1u);
    const TwImportPlan::Item& replaced = plan.GetItems(Action::kReplace)[0];
    EXPECT_EQ(replaced.storedTitle, UString(u"Planning"));
    EXPECT_EQ(replaced.title, UString(u"Later"));
    EXPECT_TRUE(replaced.own);
    EXPECT_TRUE(plan.AnyMoves());
    EXPECT_EQ(plan.GetItems(Action::kRemove)[0].title, UString(u"Planning"));
    EXPECT_EQ(plan.GetItems(Action::kRefuse)[0].uid, UString(u"p-org"));
    EXPECT_NE(plan.GetItems(Action::kRefuse)[0].why.find("org@example.org"), std::string::npos);
    // carol of the new item; ann and bo of the removed one (the kept one's
    // participants have no calendar to update).
    std::vector<std::string> told;
    for (const TwImportPlan::Told& t : plan.GetTold()) told.push_back(binding::Narrow(t.name) + " " + binding::Narrow(t.calendarUrl));
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{"Ann mailto:ann@example.org", "Bo mailto:bo@example.org",
                                              "Not Carol .schedule://carol@127.0.0.1:7117/"}));
    EXPECT_EQ(plan.CountNotices(), 3u);

    // The same import without a plan does what the plan said.
    TwVCalendar real;
    real.UserCalendarUrl = AliceUrl();
    Import(real, text);
    EXPECT_EQ(real.GetStoredCount() + real.GetRemovedCount() + real.GetRefusedCount(), 4u);
    EXPECT_EQ(real.GetRemovedCount(), 1u);
    EXPECT_EQ(Event(u"p-own"), nullptr);
    EXPECT_NE(Event(u"p-new"), nullptr);
    EXPECT_EQ(Event(u"p-kept")->Title, UString(u"Later"));
}

TEST_F(ImportTest, RowsWithoutOrganiserAreTheImportingUsers) {
    Insert(*viewA_, u"a", Own(u"o1"));
    const std::string text = Lines({"BEGIN:VCALENDAR", "BEGIN:VEVENT", "UID:o1", "SUMMARY:Renamed", "END:VEVENT",
                                    "END:VCALENDAR"});
    TwVCalendar stranger;
    Import(stranger, text);
    EXPECT_EQ(stranger.GetRefusedCount(), 1u);
    EXPECT_EQ(Event(u"o1")->Title, UString(u"Planning"));

    TwVCalendar self;
    self.UserCalendarUrl = AliceUrl();
    Import(self, text);
    EXPECT_EQ(self.GetRefusedCount(), 0u);
    EXPECT_EQ(Event(u"o1")->Title, UString(u"Renamed"));
}

TEST_F(ImportTest, ReadOnlyViewerChangesNothing) {
    Insert(*viewA_, u"a", Own(u"c1"));
    TwVCalendar calendar;
    const std::string organiser = Organiser("alice@example.org", AliceUrl());
    // A server that refuses the first write at once ends the import there;
    // either way nothing changes.
    try {
        Import(calendar,
               "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:c1\r\nSUMMARY:Moved\r\n" + organiser + "END:VEVENT\r\n" +
                   "BEGIN:VEVENT\r\nUID:n9\r\nSUMMARY:New\r\nEND:VEVENT\r\n" +
                   "BEGIN:VEVENT\r\nUID:c1\r\nX-METHOD:REPLY\r\nATTENDEE;STATUS=DECLINED:ann@example.org\r\n"
                   "END:VEVENT\r\nEND:VCALENDAR\r\n" +
                   "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:c1\r\nX-METHOD:CANCEL\r\n" + organiser +
                   "END:VEVENT\r\nEND:VCALENDAR\r\n",
               u"bob");
    } catch (const binding::AccessDeniedException&) {
    }
    const TwEvent* kept = Event(u"c1");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Title, UString(u"Planning"));
    EXPECT_EQ(ParticipantOf(*kept, u"ann@example.org")->State, TwParticipantState::kNeedsAction);
    EXPECT_EQ(CountStored(u"a"), 1u);
    // The request took the replacement path, which the server refused.
    const std::vector<UString> used = ContainersUsed(u"bob");
    EXPECT_NE(std::find(used.begin(), used.end(), UString(u"Events")), used.end());

    // A designate has full rights, and the same request replaces the item.
    auto* alice = dynamic_cast<TwResource*>(Resources().FindByUid(UString(u"a")));
    ASSERT_NE(alice, nullptr);
    const UString bob(u"b");
    alice->Designates.Insert(0, &bob);
    RightsChanged(u"bob", u"pb");
    TwVCalendar designated;
    Import(designated, "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:c1\r\nSUMMARY:Moved\r\n" + organiser +
                           "END:VEVENT\r\nEND:VCALENDAR\r\n",
           u"bob");
    EXPECT_EQ(Event(u"c1")->Title, UString(u"Moved"));
}

TEST_F(ImportTest, MethodHoldsForTheRestOfItsEnvelope) {
    Insert(*viewA_, u"a", Invitation(u"c1"));
    Insert(*viewA_, u"a", Invitation(u"c2"));
    TwVCalendar calendar;
    Import(calendar, Lines({"BEGIN:VCALENDAR",
                            "BEGIN:VEVENT", "UID:c1", "X-METHOD:CANCEL", "ATTENDEE;ROLE=ORGANIZER:org@example.org",
                            "END:VEVENT",
                            "BEGIN:VEVENT", "UID:c2", "ATTENDEE;ROLE=ORGANIZER:org@example.org", "END:VEVENT",
                            "END:VCALENDAR",
                            "BEGIN:VCALENDAR",
                            "BEGIN:VEVENT", "UID:c3", "ATTENDEE;ROLE=ORGANIZER:org@example.org", "END:VEVENT",
                            "END:VCALENDAR"}));
    EXPECT_EQ(Event(u"c1"), nullptr);
    EXPECT_EQ(Event(u"c2"), nullptr);
    EXPECT_NE(Event(u"c3"), nullptr);
}

TEST_F(ImportTest, ProgressRunsOverEveryPropertyOfTheEnvelope) {
    struct Recorder final : binding::RemoteObject, XStatusIndicator {
        void setText(const UString&) override {}
        void setValue(int32_t value) override { values.push_back(value); }
        std::vector<int32_t> values;
    };
    const Reference<Recorder> recorder = tools::Make<Recorder>();
    TwVCalendar calendar;
    const std::string text = Lines({"BEGIN:VCALENDAR", "PRODID:test", "VERSION:1.0",
                                    "BEGIN:VEVENT", "UID:p1", "END:VEVENT", "BEGIN:VEVENT", "UID:p2", "END:VEVENT",
                                    "BEGIN:VEVENT", "UID:p3", "END:VEVENT", "END:VCALENDAR"});
    ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
    calendar.SetProgress(Reference<XStatusIndicator>(recorder.get()), UString(u"Import"), 5, 0);
    calendar.ImportEvents(ForImport(u"alice", u"a"));
    EXPECT_EQ(recorder->values, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(CountStored(u"a"), 3u);
}

TEST_F(ImportTest, TasksAreReadUnlessTheModeLeavesThemOut) {
    const std::string text = Lines({"BEGIN:VCALENDAR", "BEGIN:VTODO", "UID:t1", "SUMMARY:Report",
                                    "DUE:19990301T000000Z", "X-TASKSTATE:INPROGRESS", "END:VTODO",
                                    "BEGIN:VEVENT", "UID:e1", "END:VEVENT", "END:VCALENDAR"});
    TwVCalendar skipping(2);
    Import(skipping, text, u"alice", false);
    EXPECT_EQ(CountStored(u"a", true), 0u);

    TwVCalendar calendar;
    Import(calendar, text, u"alice", false);
    EXPECT_EQ(CountStored(u"a", true), 1u);
    EXPECT_EQ(CountStored(u"a"), 0u);
    const auto* task = dynamic_cast<TwTask*>(Stored(u"a", UString(u"t1"), true));
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(task->DueDate.IsSet());
    EXPECT_EQ(*task->DueDate.Get(), Date(1999, 3, 1));
    EXPECT_EQ(task->TaskState, 2);
}

TEST_F(ImportTest, EnvelopeZoneAppliesToTimesWithoutZ) {
    TwVCalendar calendar;
    Import(calendar, Lines({"BEGIN:VCALENDAR", "TZ:+02:00",
                            "BEGIN:VEVENT", "UID:z1", "DTSTART:19990301T103000", "DTEND:19990301T113000Z",
                            "DALARM:19990301T101500;;;Ring", "END:VEVENT",
                            "END:VCALENDAR",
                            "BEGIN:VCALENDAR",
                            "BEGIN:VEVENT", "UID:z2", "DTSTART:19990301T103000", "DTEND:19990301T113000",
                            "DTEND:1999-03-01 12:30",
                            "END:VEVENT",
                            "END:VCALENDAR"}));
    const TwEvent* zoned = Event(u"z1");
    ASSERT_NE(zoned, nullptr);
    EXPECT_EQ(zoned->StartDate, DateTime(Date(1999, 3, 1), Time(8, 30)));
    EXPECT_EQ(zoned->EndDate, DateTime(Date(1999, 3, 1), Time(11, 30)));
    ASSERT_EQ(zoned->Reminders.Count(), 1u);
    EXPECT_EQ(zoned->Reminders.At(0)->Offset.GetSeconds(), -900);
    const TwEvent* plain = Event(u"z2");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->StartDate, DateTime(Date(1999, 3, 1), Time(10, 30)));
    EXPECT_EQ(plain->EndDate, DateTime(Date(1999, 3, 1), Time(11, 30))) << "a malformed time changes nothing";
}

// An import in slices of any size takes every item once, each with its own
// envelope's zone, also where a slice goes on inside an envelope; a slice
// that does not follow the last one starts afresh.
TEST_F(ImportTest, SlicesTakeEveryItemOnceWithItsEnvelopesZone) {
    // Five events, the first three in an envelope of zone +02:00, their
    // uids prefix1 to prefix5.
    const auto text = [](const std::string& prefix) {
        std::string vcs = "BEGIN:VCALENDAR\r\nTZ:+02:00\r\n";
        for (int i = 1; i <= 5; ++i) {
            if (i == 4) vcs += "END:VCALENDAR\r\nBEGIN:VCALENDAR\r\n";
            if (i == 2) vcs += "BEGIN:VTODO\r\nUID:" + prefix + "t\r\nEND:VTODO\r\n";
            vcs += "BEGIN:VEVENT\r\nUID:" + prefix + std::to_string(i) +
                   "\r\nDTSTART:19990301T103000\r\nEND:VEVENT\r\n";
        }
        return vcs + "END:VCALENDAR\r\n";
    };
    const struct {
        const char* prefix;
        std::vector<std::pair<uint32_t, uint32_t>> slices;  // start, count
    } cases[] = {
        {"one", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"two", {{0, 2}, {2, 2}, {4, 2}}},
        {"across", {{0, 4}, {4, 1}}},
        {"unordered", {{0, 1}, {3, 2}, {1, 2}}},
    };
    uint32_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const std::string vcs = text(c.prefix);
        TwVCalendar calendar;
        ASSERT_TRUE(calendar.ParseMemory(vcs.data(), static_cast<uint32_t>(vcs.size())));
        const Reference<objmodel::XCursor> cursor = ForImport(u"alice", u"a");
        ASSERT_TRUE(cursor);
        for (const auto& [start, count] : c.slices) {
            calendar.SliceStart = start;
            calendar.SliceCount = count;
            calendar.ImportEvents(cursor);
        }
        expected += 5;
        EXPECT_EQ(CountStored(u"a"), expected);
        for (int i = 1; i <= 5; ++i) {
            const auto* event = dynamic_cast<const TwEvent*>(Stored(u"a", binding::Wide(c.prefix + std::to_string(i))));
            ASSERT_NE(event, nullptr) << i;
            EXPECT_EQ(event->StartDate, DateTime(Date(1999, 3, 1), Time(i <= 3 ? 8 : 10, 30))) << i;
        }
    }
}

// The line of the import's report that names the item titled title.
std::string NoteOf(const TwVCalendar& calendar, const std::string& title) {
    for (const std::string& line : calendar.GetLeftOut()) {
        if (line.find(" \"" + title + "\": ") != std::string::npos) return line;
    }
    return {};
}

// What the report says of the item titled title, after its name; empty
// when it says nothing.
std::string NoteAbout(const TwVCalendar& calendar, const std::string& title) {
    const std::string note = NoteOf(calendar, title);
    return note.empty() ? std::string() : note.substr(note.find("\": ") + 3);
}

// One calendar with an item of kind per case: uid prefix and title, the
// title as its summary, then lines and the case's own lines.
template <class Case>
std::string ItemsOf(std::span<const Case> cases, const std::string& lines = "", const std::string& prefix = "",
                    std::string_view kind = "VEVENT") {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (const Case& c : cases) {
        text += "BEGIN:" + std::string(kind) + "\r\nUID:" + prefix + c.title + "\r\nSUMMARY:" + c.title + "\r\n" +
                lines + c.lines + "\r\nEND:" + std::string(kind) + "\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// Up to five occurrences of the event's first rule; none without a rule.
std::vector<DateTime> FirstOccurrences(const TwEvent& event) {
    std::vector<DateTime> found;
    if (event.Recurrencies.Count() > 0) {
        ExpandOccurrences(*event.Recurrencies.At(0), event.StartDate, event.StartDate,
                          DateTime(Date(2100, 1, 1), Time(0)), found, 5);
    }
    return found;
}

// A calendar zone of one offset for all time.
TwTimeZone ZoneAt(int hours) {
    TwTimeZone zone;
    TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
    period->StartDate = DateTime(Date(1900, 1, 1), Time(0));
    period->Offset = hours * 3600;
    return zone;
}

TEST_F(ImportTest, EventsEndWhereTheirStartImpliesAndNeverBeforeIt) {
    struct Case {
        const char* title;
        const char* lines;  // the start and end lines
        DateTime start, end;
        bool dayEvent;
        const char* note;  // what the report says of the item, if anything
    };
    const DateTime nine(Date(2026, 3, 10), Time(9, 0));
    const DateTime midnight(Date(2026, 3, 10), Time(0, 0));
    const DateTime nextMidnight(Date(2026, 3, 11), Time(0, 0));
    const Case cases[] = {
        {"timed, no end", "DTSTART:20260310T090000Z", nine, nine, false, ""},
        {"a date, no end", "DTSTART:20260310", midnight, nextMidnight, true, ""},
        {"a date to the same date", "DTSTART:20260310\r\nDTEND:20260310", midnight, nextMidnight, true, ""},
        {"a date to a later date", "DTSTART:20260310\r\nDTEND:20260313", midnight,
         DateTime(Date(2026, 3, 13), Time(0, 0)), true, ""},
        {"timed to its date", "DTSTART:20260310T090000Z\r\nDTEND:20260310", nine, nextMidnight, false, ""},
        {"a day event, no end", "X-DAYEVENT:TRUE\r\nDTSTART:20260310T000000Z", midnight, nextMidnight, true, ""},
        {"an end before the start", "DTSTART:20260310T090000Z\r\nDTEND:20260310T080000Z", nine, nine, false,
         "DTEND \"20260310T080000Z\" lies before the start; the end follows from the start"},
        {"an end that cannot be read", "DTSTART:20260310T090000Z\r\nDTEND:soon", nine, nine, false,
         "DTEND \"soon\" cannot be read; the end follows from the start"},
    };
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (const Case& c : cases) {
        text += std::string("BEGIN:VEVENT\r\nUID:") + c.title + "\r\nSUMMARY:" + c.title + "\r\n" + c.lines +
                "\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    TwVCalendar calendar;
    Import(calendar, text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.title, 9)));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->StartDate, c.start);
        EXPECT_EQ(event->EndDate, c.end);
        EXPECT_EQ(event->DayEvent != 0, c.dayEvent);
        const std::string note = NoteOf(calendar, c.title);
        EXPECT_EQ(note.empty() ? std::string() : note.substr(note.find("\": ") + 3), c.note);
    }
}

// A whole day keeps its dates at every calendar zone, whatever zone lines
// its file has: a date-only series with its exceptions in each form (a
// date, a local midnight, a UTC midnight, the UTC moment of the file's
// midnight), a day event as our older exports wrote it (UTC midnights, its
// alarm on the same clock), alarms of a phone in local time and in UTC, and
// the flag after a timed start. Saturdays from 5 April 2025.
TEST_F(ImportTest, WholeDaysKeepTheirDatesAtEveryCalendarZone) {
    struct Case {
        const char* title;
        const char* zone;     // lines of the envelope
        const char* lines;    // of the event
        uint32_t start, end;  // the first day, and the midnight that ends it
        std::vector<uint32_t> occurrences;
        int32_t alarm;  // the reminder's offset, seconds; 0 for none
    };
    const std::vector<uint32_t> withoutTheTwelfth = {20250405, 20250419, 20250426};
    const std::string rule = "DTSTART:20250405\r\nRRULE:W1 SA 20250426\r\nEXDATE:";
    const std::string date = rule + "20250412";
    const std::string local = rule + "20250412T000000";
    const std::string utcMidnight = rule + "20250412T000000Z";
    const std::string fileMidnight = rule + "20250411T150000Z";
    const Case cases[] = {
        {"birthday", "", "DTSTART:20250412\r\nDTEND:20250413\r\nRRULE:YM1 4 #0\r\nEXDATE:20260412", 20250412,
         20250413, {20250412, 20270412, 20280412, 20290412, 20300412}, 0},
        {"holiday", "TZ:+01\r\nDAYLIGHT:TRUE;+02;20250330T020000;20251026T030000;;\r\n",
         "DTSTART:20250804\r\nDTEND:20250816", 20250804, 20250816, {}, 0},
        {"a date", "", date.c_str(), 20250405, 20250406, withoutTheTwelfth, 0},
        {"a local midnight", "", local.c_str(), 20250405, 20250406, withoutTheTwelfth, 0},
        {"a UTC midnight", "", utcMidnight.c_str(), 20250405, 20250406, withoutTheTwelfth, 0},
        {"the file's midnight in UTC", "TZ:+09\r\n", fileMidnight.c_str(), 20250405, 20250406, withoutTheTwelfth, 0},
        {"our older export", "PRODID:-//Tarnwell Labs, Inc.//NONSGML Quorvel 5.1//EN\r\n",
         "X-TIMEZONEUID:UTC\r\nX-DAYEVENT:TRUE\r\nDTSTART:20250405T000000Z\r\nDTEND:20250406T000000Z\r\n"
         "RRULE:W1 SA 20250426T235959\r\nEXDATE:20250412T000000Z\r\nDALARM:20250404T230000Z;;;Call",
         20250405, 20250406, withoutTheTwelfth, -3600},
        {"a local alarm", "", "DTSTART:20250405\r\nAALARM:20250404T180000", 20250405, 20250406, {}, -6 * 3600},
        {"a UTC alarm", "TZ:+09\r\n", "DTSTART:20250405\r\nDALARM:20250404T090000Z", 20250405, 20250406, {},
         -6 * 3600},
        {"the flag after a time", "", "DTSTART:20250405T090000\r\nDTEND:20250405T170000\r\nX-DAYEVENT:TRUE",
         20250405, 20250406, {}, 0},
    };
    for (const TwTimeZone& zone : {StoreZoneAt(9 * 3600), StoreBerlin(), StoreNewYork()}) {
        const std::string prefix = binding::Narrow(zone.Uid) + " ";
        SCOPED_TRACE(prefix);
        std::string text;
        for (const Case& c : cases) {
            text += std::string("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n") + c.zone + "BEGIN:VEVENT\r\nUID:" + prefix +
                    c.title + "\r\nSUMMARY:" + c.title + "\r\n" + c.lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        }
        TwVCalendar calendar;
        calendar.CalendarTimeZone = zone;
        calendar.ServerTimeZones = {zone};
        Import(calendar, text);
        EXPECT_EQ(calendar.GetLeftOut(), std::vector<std::string>{});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(prefix + c.title, 9)));
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->DayEvent, 1);
            EXPECT_EQ(event->StartDate, DateTime(Date(c.start), Time(0)));
            EXPECT_EQ(event->EndDate, DateTime(Date(c.end), Time(0)));
            std::vector<uint32_t> days;
            for (const DateTime& occurrence : FirstOccurrences(*event)) {
                EXPECT_EQ(occurrence.GetTime(), Time(0));
                days.push_back(occurrence.GetDate().GetDate());
            }
            EXPECT_EQ(days, c.occurrences);
            ASSERT_EQ(event->Reminders.Count(), c.alarm != 0 ? 1u : 0u);
            if (c.alarm != 0) {
                EXPECT_EQ(event->Reminders.At(0)->Offset.GetSeconds(), c.alarm);
            }
        }
    }
}

TEST_F(ImportTest, AValueThatCannotBeReadIsNamedAndMakesNoDate) {
    TwVCalendar calendar;
    Import(calendar, Lines({"BEGIN:VCALENDAR", "VERSION:1.0",
                            "BEGIN:VEVENT", "UID:u1", "SUMMARY:Before", "DTSTART:20260310T090000Z", "END:VEVENT",
                            "BEGIN:VEVENT", "UID:u2", "SUMMARY:Call", "DTSTART:notadate", "END:VEVENT",
                            "BEGIN:VEVENT", "UID:u3", "SUMMARY:After", "DTSTART:20260311T090000Z", "END:VEVENT",
                            "END:VCALENDAR"}));
    EXPECT_EQ(calendar.GetStoredCount(), 2u);
    EXPECT_EQ(Event(u"u2"), nullptr);
    EXPECT_NE(Event(u"u3"), nullptr);
    const std::string call = "item 2 \"Call\": DTSTART \"notadate\" cannot be read, so the item was left out";
    EXPECT_EQ(calendar.GetLeftOut(), std::vector<std::string>{call});

    // A task's date may stay empty: it is, and named.
    TwVCalendar tasks;
    Import(tasks, Lines({"BEGIN:VCALENDAR", "VERSION:1.0", "BEGIN:VTODO", "UID:t1", "SUMMARY:Report",
                         "DUE:31.02.2026", "END:VTODO", "END:VCALENDAR"}),
           u"alice", false);
    const auto* task = dynamic_cast<TwTask*>(Stored(u"a", UString(u"t1"), true));
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(task->DueDate.IsSet());
    EXPECT_EQ(tasks.GetLeftOut(),
              std::vector<std::string>{"item 1 \"Report\": DUE \"31.02.2026\" cannot be read and was passed over"});
}

TEST_F(ImportTest, TheReportNamesRulesAlarmsAndObjectsLeftOut) {
    struct Case {
        const char* label;
        const char* lines;  // of one event starting 2026-03-10 09:00 UTC
        size_t rules, alarms;
        const char* note;
    };
    const Case cases[] = {
        {"a rule by a day of the year", "RRULE:YD1 141 #17", 0, 0,
         "RRULE \"YD1 141 #17\" cannot be kept as written, so the item was stored as a single occurrence"},
        {"the second-last Friday is kept", "RRULE:MP3 2- FR #17", 1, 0, ""},
        {"a sixth Friday", "RRULE:MP3 6+ FR #17", 0, 0,
         "RRULE \"MP3 6+ FR #17\" cannot be kept as written, so the item was stored as a single occurrence"},
        {"an alarm after the start", "DALARM:20260310T091500Z", 0, 0,
         "alarm DALARM \"20260310T091500Z\" left out: it rings after the start"},
        {"an alarm too early", "AALARM:20260220T090000Z", 0, 0,
         "alarm AALARM \"20260220T090000Z\" left out: it rings more than 15 days before the start"},
        {"an alarm without a time", "MALARM:soon;;;al@example.org", 0, 0,
         "alarm MALARM \"soon\" left out: its time cannot be read"},
        {"a third alarm", "DALARM:20260310T080000Z\r\nMALARM:20260310T080000Z\r\nAALARM:20260310T083000Z", 0, 2,
         "alarm AALARM \"20260310T083000Z\" left out: an item keeps one mail alarm and one other"},
        // The display line written beside a sound alarm is no alarm of its own.
        {"a sound alarm as written", "AALARM:20260310T083000Z;;;bell.wav\r\nDALARM:20260310T083000Z", 0, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string uid = std::string("r-") + std::to_string(&c - cases);
        TwVCalendar calendar;
        Import(calendar, "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nUID:" + uid +
                             "\r\nSUMMARY:Meeting\r\nDTSTART:20260310T090000Z\r\n" + c.lines +
                             "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(uid, 9)));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->Recurrencies.Count(), c.rules);
        EXPECT_EQ(event->Reminders.Count(), c.alarms);
        std::vector<std::string> expected;
        if (*c.note != '\0') expected.push_back("item 1 \"Meeting\": " + std::string(c.note));
        EXPECT_EQ(calendar.GetLeftOut(), expected);
    }

    // Objects of the other kind are counted.
    const std::string mixed = Lines({"BEGIN:VCALENDAR", "VERSION:1.0", "BEGIN:VTODO", "UID:m1", "END:VTODO",
                                     "BEGIN:VEVENT", "UID:m2", "DTSTART:20260310T090000Z", "END:VEVENT",
                                     "BEGIN:VTODO", "UID:m3", "END:VTODO", "END:VCALENDAR"});
    TwVCalendar events;
    Import(events, mixed);
    EXPECT_EQ(events.GetLeftOut(),
              std::vector<std::string>{"2 tasks of the file not imported: this import takes events only"});
    TwVCalendar tasks;
    Import(tasks, mixed, u"alice", false);
    EXPECT_EQ(tasks.GetLeftOut(),
              std::vector<std::string>{"1 event of the file not imported: this import takes tasks only"});
    // A caller that takes both kinds loses none of them.
    TwVCalendar both;
    both.OtherKindTaken = true;
    Import(both, mixed);
    EXPECT_TRUE(both.GetLeftOut().empty());
}

// Rules count the days of the file's zone, as its people see them; the
// item's own zone is UTC, so they are moved onto UTC days where a
// recurrence holds the moved series exactly. Monday 2009-01-12 to start.
TEST_F(ImportTest, RulesCountTheDaysOfTheFilesZone) {
    struct Case {
        const char* title;
        const char* zone;   // lines of the envelope
        const char* lines;  // of the event
        std::vector<DateTime> occurrences;  // UTC, the first week's or five; none: kept as one occurrence
        const char* note;
    };
    const auto at = [](uint32_t day, int hour, int minute = 0) { return DateTime(Date(day), Time(hour, minute)); };
    const char* const daylight = "TZ:+01\r\nDAYLIGHT:TRUE;+02;20090329T020000;20091025T030000;CET;CEST\r\n";
    const Case cases[] = {
        {"Tuesday 00:00 at +01", "TZ:+01\r\n", "DTSTART:20090112T230000Z\r\nRRULE:W1 TU #0",
         {at(20090112, 23), at(20090119, 23), at(20090126, 23), at(20090202, 23), at(20090209, 23)}, ""},
        {"counted in local time", "TZ:+01:00\r\n", "DTSTART:20090113T000000\r\nRRULE:W1 TU #3",
         {at(20090112, 23), at(20090119, 23), at(20090126, 23)}, ""},
        {"west of UTC", "TZ:-05\r\n", "DTSTART:20090113T200000\r\nRRULE:W1 TU TH #4",
         {at(20090114, 1), at(20090116, 1), at(20090121, 1), at(20090123, 1)}, ""},
        {"working days", "TZ:+01\r\n", "DTSTART:20090112T000000\r\nRRULE:W1 MO TU WE TH FR #6",
         {at(20090111, 23), at(20090112, 23), at(20090113, 23), at(20090114, 23), at(20090115, 23),
          at(20090118, 23)},
         ""},
        {"a day of the month", "TZ:+01\r\n", "DTSTART:20090113T000000\r\nRRULE:MD1 13+ #3",
         {at(20090112, 23), at(20090212, 23), at(20090312, 23)}, ""},
        {"exceptions on the file's days", "TZ:+01\r\n",
         "DTSTART:20090113T000000\r\nRRULE:W1 TU #4\r\nEXDATE:20090120T000000;20090126T230000Z",
         {at(20090112, 23), at(20090202, 23)}, ""},
        {"the first of the month", "TZ:+01\r\n", "DTSTART:20090101T000000\r\nRRULE:MD1 1 #0", {},
         "RRULE \"MD1 1 #0\" cannot be kept as written, so the item was stored as a single occurrence"},
        {"a position", "TZ:+01\r\n", "DTSTART:20090106T000000\r\nRRULE:MP1 1+ TU #0", {},
         "RRULE \"MP1 1+ TU #0\" cannot be kept as written, so the item was stored as a single occurrence"},
        // Our own files name the item's zone, whose days the rule counts.
        {"its own zone named", "TZ:+01\r\n", "X-TIMEZONEUID:UTC\r\nDTSTART:20090112T230000Z\r\nRRULE:W1 TU #2",
         {at(20090113, 23), at(20090120, 23)}, ""},
        // Without a zone of its own, the file's local times and days are the
        // calendar's (+05).
        {"the calendar's zone", "", "DTSTART:20090113T010000\r\nRRULE:W1 TU #2",
         {at(20090112, 20), at(20090119, 20)}, ""},
        {"our own file", "PRODID:-//Tarnwell Labs, Inc.//NONSGML Quorvel 5.1//EN\r\n",
         "DTSTART:20090112T200000Z\r\nRRULE:W1 TU #2", {at(20090113, 20), at(20090120, 20)}, ""},
        {"daylight time in the file", daylight, "DTSTART:20090707T000000\r\nRRULE:W1 TU #2",
         {at(20090706, 22), at(20090713, 22)},
         "its series keeps the start's time of day in UTC, so under the file's other UTC offset it falls on another "
         "day"},
    };
    std::string text;
    for (const Case& c : cases) {
        text += std::string("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n") + c.zone + "BEGIN:VEVENT\r\nUID:" + c.title +
                "\r\nSUMMARY:" + c.title + "\r\n" + c.lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    TwVCalendar calendar;
    TwTimeZone zone;
    TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
    period->StartDate = DateTime(Date(1900, 1, 1), Time(0));
    period->Offset = 5 * 3600;
    calendar.CalendarTimeZone = zone;
    Import(calendar, text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.title, 9)));
        ASSERT_NE(event, nullptr);
        std::vector<DateTime> found;
        if (event->Recurrencies.Count() > 0) {
            ExpandOccurrences(*event->Recurrencies.At(0), event->StartDate, event->StartDate,
                              DateTime(Date(2100, 1, 1), Time(0)), found, 5);
        }
        EXPECT_EQ(found, c.occurrences);
        const std::string note = NoteOf(calendar, c.title);
        EXPECT_EQ(note.empty() ? std::string() : note.substr(note.find("\": ") + 3), c.note);
    }
}

// A start written in UTC in a file without a zone counts UTC days, whatever
// the importing calendar's zone: each row at +9, 0 and -8, its start early
// or late in the UTC day, so one of the zones puts it on another local day.
TEST_F(ImportTest, RulesOfUtcStartsWithoutAZoneCountUtcDays) {
    struct Case {
        const char* title;
        const char* lines;                  // of the event
        std::vector<DateTime> occurrences;  // UTC, up to five
    };
    const auto at = [](uint32_t day, int hour) { return DateTime(Date(day), Time(hour, 0)); };
    // 2006-04-06 is a Thursday.
    const Case cases[] = {
        {"weekly, late", "DTSTART:20060406T170000Z\r\nRRULE:W1 TH 20060427T170000Z",
         {at(20060406, 17), at(20060413, 17), at(20060420, 17), at(20060427, 17)}},
        {"weekly, early", "DTSTART:20060406T010000Z\r\nRRULE:W1 TH #3",
         {at(20060406, 1), at(20060413, 1), at(20060420, 1)}},
        {"a day of the month, late", "DTSTART:20060406T170000Z\r\nRRULE:MD1 6 #3",
         {at(20060406, 17), at(20060506, 17), at(20060606, 17)}},
        {"every third month, early", "DTSTART:20060420T010000Z\r\nRRULE:MD3 20 #2",
         {at(20060420, 1), at(20060720, 1)}},
        {"second-last Friday, late", "DTSTART:20060421T170000Z\r\nRRULE:MP3 2- FR #2",
         {at(20060421, 17), at(20060721, 17)}},
        {"third Friday, early", "DTSTART:20060421T010000Z\r\nRRULE:MP3 3+ FR #2",
         {at(20060421, 1), at(20060721, 1)}},
        {"last Thursday, late", "DTSTART:20060427T230000Z\r\nRRULE:MP3 1- TH #2",
         {at(20060427, 23), at(20060727, 23)}},
        {"first Sunday, early", "DTSTART:20060402T010000Z\r\nRRULE:MP1 1+ SU #2",
         {at(20060402, 1), at(20060507, 1)}},
    };
    for (const int hours : {9, 0, -8}) {
        SCOPED_TRACE("calendar at " + std::to_string(hours));
        const std::string prefix = std::to_string(hours) + " ";
        TwVCalendar calendar;
        calendar.CalendarTimeZone = ZoneAt(hours);
        Import(calendar, ItemsOf<Case>(cases, "", prefix));
        EXPECT_EQ(calendar.GetLeftOut(), std::vector<std::string>{});
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(prefix + c.title, 9)));
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(FirstOccurrences(*event), c.occurrences);
        }
    }
}

// Up to twelve occurrences of the event's first rule, in UTC: an event in
// one of zones holds that zone's wall clock, any other UTC.
std::vector<DateTime> UtcOccurrences(const TwEvent& event, const std::vector<TwTimeZone>& zones) {
    std::vector<DateTime> found;
    if (event.Recurrencies.Count() == 0) return found;
    ExpandOccurrences(*event.Recurrencies.At(0), event.StartDate, event.StartDate,
                      DateTime(Date(2100, 1, 1), Time(0)), found, 12);
    for (const TwTimeZone& zone : zones) {
        if (event.TimeZoneUid != zone.Uid) continue;
        for (DateTime& time : found) zone.ToUtc(time);
        break;
    }
    return found;
}

// Series are kept at every calendar zone, whatever UTC day their local day
// is: local times of the calendar, UTC times and times of a "TZ" offset,
// each near midnight, an evening west of UTC on days across a week's end
// and positions. An item whose rules UTC days cannot hold lives in the
// calendar's zone, or for a "TZ" (and "DAYLIGHT") whose day that zone
// does not keep, in a zone of the server that shows the file's clock.
TEST_F(ImportTest, SeriesAreKeptInTheCalendarsZoneWhereUtcDaysCannotHoldThem) {
    struct Case {
        const char* title;
        const char* zone;                   // lines of the envelope
        const char* lines;                  // of the event
        std::optional<int32_t> clock;       // the offset of the listed times; none: the calendar's
        std::vector<DateTime> occurrences;  // as the file's clock shows them
    };
    const auto at = [](uint32_t day, int hour, int minute = 0) { return DateTime(Date(day), Time(hour, minute)); };
    // 1999-11-02 is a Tuesday; 1999-11-26 the last Friday of its month.
    // The series end at 1999-11-30 00:00, before that Tuesday's occurrence.
    const auto fortnightly = [&](int hour, int minute) {
        std::vector<DateTime> out;
        for (const uint32_t day : {19991102u, 19991104u, 19991106u, 19991107u, 19991116u, 19991118u, 19991120u,
                                   19991121u}) {
            out.push_back(at(day, hour, minute));
        }
        return out;
    };
    const auto lastFridays = [&](int hour) {
        return std::vector<DateTime>{at(19991126, hour), at(19991231, hour), at(20000128, hour), at(20000225, hour)};
    };
    const char* const evening = "DTSTART:19991102T160000\r\nRRULE:W2 SU TU TH SA 19991130T000000";
    const char* const position = "DTSTART:19991126T210000\r\nRRULE:MP1 1- FR #4";
    const Case cases[] = {
        {"an evening, every second week", "", evening, std::nullopt, fortnightly(16, 0)},
        {"half past midnight, every second week", "",
         "DTSTART:19991102T003000\r\nRRULE:W2 SU TU TH SA 19991130T000000", std::nullopt, fortnightly(0, 30)},
        {"late on the last Friday", "", position, std::nullopt, lastFridays(21)},
        {"in UTC before midnight", "", "DTSTART:19991102T233000Z\r\nRRULE:W2 SU TU TH SA 19991130T000000", 0,
         fortnightly(23, 30)},
        {"late on the last Friday at -05", "TZ:-05\r\n", position, -5 * 3600, lastFridays(21)},
        // 1999-12-01 is the first Wednesday of its month.
        {"half past midnight on the first Wednesday at +09", "TZ:+09\r\n",
         "DTSTART:19991201T003000\r\nRRULE:MP1 1+ WE #4", 9 * 3600,
         {at(19991201, 0, 30), at(20000105, 0, 30), at(20000202, 0, 30), at(20000301, 0, 30)}},
        // Summer time in New York until 2026-11-01; 2026-10-30 is the last
        // Friday of October.
        {"late on the last Friday of summer at -04",
         "TZ:-05\r\nDAYLIGHT:TRUE;-04;20260308T020000;20261101T020000;EDT;EST\r\n",
         "DTSTART:20260626T210000\r\nRRULE:MP1 1- FR #5", -4 * 3600,
         {at(20260626, 21), at(20260731, 21), at(20260828, 21), at(20260925, 21), at(20261030, 21)}},
    };
    // The server's zones besides the calendar's: as its Bogota, Tokyo and
    // New York.
    const std::vector<TwTimeZone> server = {StoreZoneAt(-5 * 3600), StoreZoneAt(9 * 3600), StoreEasternZone()};
    for (const int32_t offset : {14 * 3600, 9 * 3600, 5 * 3600 + 1800, 0, -5 * 3600, -8 * 3600, -12 * 3600}) {
        SCOPED_TRACE("calendar at " + std::to_string(offset) + " s");
        const std::string prefix = std::to_string(offset) + " ";
        const TwTimeZone zone = StoreZoneAt(offset);
        // The calendar's own offset as a "TZ" of the file.
        const int hours = offset / 3600;
        const std::string tz = std::string("TZ:") + (offset < 0 ? "-" : "+") + (std::abs(hours) < 10 ? "0" : "") +
                               std::to_string(std::abs(hours)) + (offset % 3600 != 0 ? ":30" : "") + "\r\n";
        std::vector<Case> all(std::begin(cases), std::end(cases));
        all.push_back({"a TZ of the calendar's offset", "", evening, offset, fortnightly(16, 0)});
        all.push_back({"the last Friday in a TZ of the calendar's offset", "", position, offset, lastFridays(21)});
        std::string text;
        for (const Case& c : all) {
            const bool ownTz = std::string_view(c.title).find("TZ") != std::string_view::npos;
            text += "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + (ownTz ? tz : std::string(c.zone)) + "BEGIN:VEVENT\r\nUID:" +
                    prefix + c.title + "\r\nSUMMARY:" + c.title + "\r\n" + c.lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        }
        TwVCalendar calendar;
        calendar.CalendarTimeZone = zone;
        calendar.ServerTimeZones = server;
        Import(calendar, text);
        std::vector<TwTimeZone> zones = server;
        zones.push_back(zone);
        for (const Case& c : all) {
            SCOPED_TRACE(c.title);
            const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(prefix + c.title, 9)));
            ASSERT_NE(event, nullptr);
            std::vector<DateTime> expected;
            for (const DateTime& time : c.occurrences) {
                expected.push_back(AddDurationToDateTime(time, -c.clock.value_or(offset)));
            }
            EXPECT_EQ(UtcOccurrences(*event, zones), expected);
            EXPECT_EQ(NoteAbout(calendar, c.title), "");
        }
    }
}

// The clock of a calendar in the tests below: its zone, its offset before
// and from the spring change of 2025 or 2009 the cases cross, and the day
// of that change (0 for a fixed zone). No time of the cases falls in the
// hour a clock changes, so a day's offset is that of its whole daytime.
struct Clock {
    TwTimeZone zone;
    int32_t before;
    int32_t after;
    uint32_t change;
    // The UTC moment of a wall-clock time on this clock.
    DateTime Utc(const DateTime& wall) const {
        return AddDurationToDateTime(wall, -(change != 0 && wall.GetDate().GetDate() >= change ? after : before));
    }
};

DateTime At(uint32_t day, int hour, int minute = 0) { return DateTime(Date(day), Time(hour, minute)); }

// Times without a zone are the calendar's wall clock: a series of them
// keeps its hour there across a change of daylight time. The series are
// those of real phones and organisers (a Nokia's daily 21:00, work days,
// every other week and weekly; a gammu "Tester" at noon; Monday 09:00,
// daily 10:00 and the 15th at 08:00), read at seven calendar zones: fixed
// at +09, +05:30, 0 and -03, and Berlin's (+01), New York's (-05) and Los
// Angeles's (-08). In 2025 Berlin's clock goes on on 30 March, the others'
// on 9 March. A calendar zone the import cannot store an item in (it has
// no uid) leaves the series in UTC, named.
TEST_F(ImportTest, SeriesWithoutAZoneKeepTheirHourOnTheCalendarsClock) {
    struct Case {
        const char* title;
        const char* lines;
        std::vector<DateTime> wallClock;  // every occurrence
    };
    const Case cases[] = {
        {"repeat daily", "DTSTART:20250307T210000\r\nDTEND:20250307T220000\r\nRRULE:D1 #4",
         {At(20250307, 21), At(20250308, 21), At(20250309, 21), At(20250310, 21)}},
        {"work days", "DTSTART:20250306T080000\r\nRRULE:W1 MO TU WE TH FR #4",
         {At(20250306, 8), At(20250307, 8), At(20250310, 8), At(20250311, 8)}},
        {"every other week", "DTSTART:20250320T180000\r\nRRULE:W2 TH #3",
         {At(20250320, 18), At(20250403, 18), At(20250417, 18)}},
        {"weekly", "DTSTART:20250301T070000\r\nRRULE:W1 SA #3", {At(20250301, 7), At(20250308, 7), At(20250315, 7)}},
        {"Tester", "DTSTART:20250329T120000\r\nRRULE:D1 #2", {At(20250329, 12), At(20250330, 12)}},
        {"Monday 09:00", "DTSTART:20250303T090000\r\nRRULE:W1 MO #6",
         {At(20250303, 9), At(20250310, 9), At(20250317, 9), At(20250324, 9), At(20250331, 9), At(20250407, 9)}},
        {"daily 10:00", "DTSTART:20250328T100000\r\nRRULE:D1 #4",
         {At(20250328, 10), At(20250329, 10), At(20250330, 10), At(20250331, 10)}},
        {"15th 08:00", "DTSTART:20250215T080000\r\nRRULE:MD1 15 #3",
         {At(20250215, 8), At(20250315, 8), At(20250415, 8)}},
    };
    constexpr int32_t kHour = 3600;
    const Clock clocks[] = {
        {StoreZoneAt(9 * kHour), 9 * kHour, 9 * kHour, 0},
        {StoreZoneAt(5 * kHour + 1800), 5 * kHour + 1800, 5 * kHour + 1800, 0},
        {StoreBerlin(), kHour, 2 * kHour, 20250330},
        {StoreZoneAt(0), 0, 0, 0},
        {StoreZoneAt(-3 * kHour), -3 * kHour, -3 * kHour, 0},
        {StoreNewYork(), -5 * kHour, -4 * kHour, 20250309},
        {StoreLosAngeles(), -8 * kHour, -7 * kHour, 20250309},
    };
    std::vector<TwTimeZone> server;
    for (const Clock& clock : clocks) server.push_back(clock.zone);
    for (const Clock& clock : clocks) {
        SCOPED_TRACE(binding::Narrow(clock.zone.Uid));
        const std::string prefix = binding::Narrow(clock.zone.Uid) + " ";
        TwVCalendar calendar;
        calendar.CalendarTimeZone = clock.zone;
        calendar.ServerTimeZones = server;
        Import(calendar, ItemsOf<Case>(cases, "", prefix));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(prefix + c.title, 9)));
            ASSERT_NE(event, nullptr);
            std::vector<DateTime> expected;
            for (const DateTime& wall : c.wallClock) expected.push_back(clock.Utc(wall));
            EXPECT_EQ(UtcOccurrences(*event, server), expected);
            EXPECT_EQ(NoteAbout(calendar, c.title), "");
        }
    }
    TwVCalendar nameless;
    nameless.CalendarTimeZone = StoreBerlin();
    nameless.CalendarTimeZone->Uid = UString();
    Import(nameless, ItemsOf<Case>(std::span<const Case>(cases).subspan(5, 1), "", "nameless "));
    EXPECT_EQ(NoteAbout(nameless, "Monday 09:00"),
              "its series keeps the start's time of day in UTC, so its local time moves by an hour where the "
              "calendar's daylight time begins or ends");
}

// An exception deletes the occurrence it names however its time is
// written: a UTC time of an occurrence after the file's clock changed, on
// another UTC date than its local one; the same before the change; its
// local time; its date. Files of New York's clock (Saturdays at 23:30 from
// 7 March 2009: 04:30 UTC on Sundays, 03:30 from 15 March) and of Berlin's
// (Mondays at 00:30 from 23 March 2009: 23:30 UTC on Sundays, 22:30 from 29
// March); and the daytime twin. Read at a calendar of New York's clock and
// at a fixed one, the server keeping both clocks (the series lives in its
// zone of the file's clock), and at a fixed one whose server keeps neither
// (the series lives in UTC, at the start's time of day, and is named).
TEST_F(ImportTest, AnExceptionDeletesTheOccurrenceItNamesInEveryForm) {
    const char* const newYork = "TZ:-05\r\nDAYLIGHT:TRUE;-04;20090308T020000;20091101T020000;EDT;EST\r\n";
    const char* const berlin = "TZ:+01\r\nDAYLIGHT:TRUE;+02;20090329T020000;20091025T030000;CET;CEST\r\n";
    struct Case {
        const char* title;
        const char* zone;
        const char* lines;
        std::vector<DateTime> kept;  // in UTC, where the series keeps the file's clock
        std::vector<DateTime> utc;   // where it keeps the start's UTC time of day
    };
    const char* const saturdays = "DTSTART:20090307T233000\r\nRRULE:W1 SA #4\r\nEXDATE:";
    const std::vector<DateTime> withoutTheFourteenth = {At(20090308, 4, 30), At(20090322, 3, 30), At(20090329, 3, 30)};
    const std::vector<DateTime> utcWithoutIt = {At(20090308, 4, 30), At(20090322, 4, 30), At(20090329, 4, 30)};
    const std::string utcAfter = saturdays + "20090315T033000Z"s;
    const std::string local = saturdays + "20090314T233000"s;
    const std::string date = saturdays + "20090314"s;
    const Case cases[] = {
        {"UTC after the change", newYork, utcAfter.c_str(), withoutTheFourteenth, utcWithoutIt},
        {"UTC before the change", newYork, "DTSTART:20090228T233000\r\nRRULE:W1 SA #4\r\nEXDATE:20090308T043000Z",
         {At(20090301, 4, 30), At(20090315, 3, 30), At(20090322, 3, 30)},
         {At(20090301, 4, 30), At(20090315, 4, 30), At(20090322, 4, 30)}},
        {"local time", newYork, local.c_str(), withoutTheFourteenth, utcWithoutIt},
        {"date", newYork, date.c_str(), withoutTheFourteenth, utcWithoutIt},
        {"daytime twin", newYork, "DTSTART:20090307T120000\r\nRRULE:W1 SA #4\r\nEXDATE:20090314T160000Z",
         {At(20090307, 17), At(20090321, 16), At(20090328, 16)}, {At(20090307, 17), At(20090321, 17), At(20090328, 17)}},
        {"Berlin, UTC after the change", berlin, "DTSTART:20090323T003000\r\nRRULE:W1 MO #4\r\nEXDATE:20090405T223000Z",
         {At(20090322, 23, 30), At(20090329, 22, 30), At(20090412, 22, 30)},
         {At(20090322, 23, 30), At(20090329, 23, 30), At(20090412, 23, 30)}},
    };
    const TwTimeZone newYorkZone = StoreNewYork();
    const TwTimeZone berlinZone = StoreBerlin();
    const TwTimeZone nine = StoreZoneAt(9 * 3600);
    struct Reader {
        const char* label;
        TwTimeZone zone;
        std::vector<TwTimeZone> server;
        bool keepsClock;
    };
    const Reader readers[] = {
        {"at New York's clock", newYorkZone, {newYorkZone, berlinZone}, true},
        {"at +09", nine, {nine, newYorkZone, berlinZone}, true},
        {"at +09 without either clock", nine, {nine}, false},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.label);
        const std::string prefix = std::string(reader.label) + " ";
        std::string text;
        for (const Case& c : cases) {
            text += std::string("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n") + c.zone + "BEGIN:VEVENT\r\nUID:" + prefix +
                    c.title + "\r\nSUMMARY:" + c.title + "\r\n" + c.lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        }
        TwVCalendar calendar;
        calendar.CalendarTimeZone = reader.zone;
        calendar.ServerTimeZones = reader.server;
        Import(calendar, text);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(prefix + c.title, 9)));
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(UtcOccurrences(*event, reader.server), reader.keepsClock ? c.kept : c.utc);
        }
    }
}

// A start the clock skips (02:30 on the night daylight time begins) moves
// on as the clock does, keeps its length and is named; a series keeps the
// time it moved to. In a file of New York's clock, read at a calendar of
// that clock and at a fixed one; and without a zone, in a calendar of
// Berlin's clock.
TEST_F(ImportTest, AStartTheClockSkipsMovesOnAndKeepsItsLength) {
    const char* const newYork = "TZ:-05\r\nDAYLIGHT:TRUE;-04;20090308T020000;20091101T020000;EDT;EST\r\n";
    struct Case {
        const char* title;
        const char* lines;
        DateTime start;  // UTC
        DateTime end;
        std::vector<DateTime> occurrences;  // UTC
        const char* note;
    };
    const Case cases[] = {
        {"a series at 02:30", "DTSTART:20090308T023000\r\nDTEND:20090308T033000\r\nRRULE:W1 SU #3",
         At(20090308, 7, 30), At(20090308, 8, 30), {At(20090308, 7, 30), At(20090315, 7, 30), At(20090322, 7, 30)},
         "DTSTART \"20090308T023000\" falls in the 60 minutes the clock skips that night, so the item starts that "
         "much later, keeping its length; its series keeps that time of day"},
        {"a call at 02:15", "DTSTART:20090308T021500\r\nDTEND:20090308T024500", At(20090308, 7, 15),
         At(20090308, 7, 45), {},
         "DTSTART \"20090308T021500\" falls in the 60 minutes the clock skips that night, so the item starts that "
         "much later, keeping its length"},
        {"an hour's drive", "DTSTART:20090308T014500\r\nDTEND:20090308T034500", At(20090308, 6, 45),
         At(20090308, 7, 45), {}, ""},
    };
    const TwTimeZone newYorkZone = StoreNewYork();
    for (const TwTimeZone& zone : {newYorkZone, StoreZoneAt(9 * 3600)}) {
        SCOPED_TRACE(binding::Narrow(zone.Uid));
        const std::string prefix = binding::Narrow(zone.Uid) + " ";
        TwVCalendar calendar;
        calendar.CalendarTimeZone = zone;
        calendar.ServerTimeZones = {zone, newYorkZone};
        std::string text = ItemsOf<Case>(cases, "", prefix);
        text.insert(text.find("BEGIN:VEVENT"), newYork);
        Import(calendar, text);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.title);
            const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(prefix + c.title, 9)));
            ASSERT_NE(event, nullptr);
            DateTime start = event->StartDate;
            DateTime end = event->EndDate;
            if (event->TimeZoneUid == newYorkZone.Uid) {
                newYorkZone.ToUtc(start);
                newYorkZone.ToUtc(end);
            }
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
            EXPECT_EQ(UtcOccurrences(*event, {newYorkZone}), c.occurrences);
            EXPECT_EQ(NoteAbout(calendar, c.title), c.note);
        }
    }
    // 30 March 2025 in Berlin: from 02:00 to 03:00 the clock skips.
    const Case floating[] = {
        {"a series at 02:30 in Berlin", "DTSTART:20250330T023000\r\nDTEND:20250330T033000\r\nRRULE:D1 #3",
         At(20250330, 1, 30), At(20250330, 2, 30), {At(20250330, 1, 30), At(20250331, 1, 30), At(20250401, 1, 30)},
         "DTSTART \"20250330T023000\" falls in the 60 minutes the clock skips that night, so the item starts that "
         "much later, keeping its length; its series keeps that time of day"},
    };
    TwVCalendar calendar;
    calendar.CalendarTimeZone = StoreBerlin();
    calendar.ServerTimeZones = {*calendar.CalendarTimeZone};
    Import(calendar, ItemsOf<Case>(floating));
    const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(floating[0].title, 9)));
    ASSERT_NE(event, nullptr);
    DateTime start = event->StartDate;
    DateTime end = event->EndDate;
    if (event->TimeZoneUid == calendar.CalendarTimeZone->Uid) {
        calendar.CalendarTimeZone->ToUtc(start);
        calendar.CalendarTimeZone->ToUtc(end);
    }
    EXPECT_EQ(start, floating[0].start);
    EXPECT_EQ(end, floating[0].end);
    EXPECT_EQ(UtcOccurrences(*event, calendar.ServerTimeZones), floating[0].occurrences);
    EXPECT_EQ(NoteAbout(calendar, floating[0].title), floating[0].note);
}

// A "TZ" line that cannot be read is named once for its envelope, and its
// times are read on the calendar's clock, as in a file without one; every
// form of an offset the format gives is read. So is a "DAYLIGHT" line with
// an offset past 14 hours, its period then passed over. At a calendar of
// Berlin's clock (+01 in January) and at a fixed +09; 10:00 on 15 January.
TEST_F(ImportTest, ZoneLinesThatCannotBeReadAreNamed) {
    struct Case {
        const char* lines;  // of the envelope
        std::optional<int32_t> offset;  // read; none: the calendar's
        const char* note;
    };
    constexpr char kForms[] =
        " cannot be read (an offset from UTC is written -05, -0500 or -05:00, at most 14 hours) and was passed over";
    constexpr char kOnTheCalendar[] = "; the times without a zone were read on the calendar's clock";
    const std::string minus5 = "the calendar's TZ \"-5\""s + kForms + kOnTheCalendar;
    const std::string halfPast = "the calendar's TZ \"+5:30\""s + kForms + kOnTheCalendar;
    const std::string gmt = "the calendar's TZ \"GMT-05\""s + kForms + kOnTheCalendar;
    const std::string fifteen = "the calendar's TZ \"+15\""s + kForms + kOnTheCalendar;
    const std::string word = "the calendar's TZ \"abc\""s + kForms + kOnTheCalendar;
    const std::string sixteen = "the calendar's DAYLIGHT \"TRUE;+16;20250101T000000;20250201T000000\""s + kForms;
    const Case cases[] = {
        {"TZ:-5", std::nullopt, minus5.c_str()},
        {"TZ:+5:30", std::nullopt, halfPast.c_str()},
        {"TZ:GMT-05", std::nullopt, gmt.c_str()},
        {"TZ:+15", std::nullopt, fifteen.c_str()},
        {"TZ:abc", std::nullopt, word.c_str()},
        {"TZ:-05", -5 * 3600, ""},
        {"TZ:-0500", -5 * 3600, ""},
        {"TZ:-05:00", -5 * 3600, ""},
        {"TZ:+05:30", 5 * 3600 + 1800, ""},
        {"TZ:+01\r\nDAYLIGHT:TRUE;+16;20250101T000000;20250201T000000", 3600, sixteen.c_str()},
    };
    for (const auto& [zone, offset] : {std::pair{StoreBerlin(), 3600}, std::pair{StoreZoneAt(9 * 3600), 9 * 3600}}) {
        SCOPED_TRACE(binding::Narrow(zone.Uid));
        std::string text;
        for (size_t i = 0; i < std::size(cases); ++i) {
            text += "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n" + std::string(cases[i].lines) + "\r\nBEGIN:VEVENT\r\nUID:" +
                    binding::Narrow(zone.Uid) + std::to_string(i) +
                    "\r\nSUMMARY:s\r\nDTSTART:20250115T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        }
        TwVCalendar calendar;
        calendar.CalendarTimeZone = zone;
        Import(calendar, text);
        std::vector<std::string> expectedNotes;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.lines);
            if (*c.note != '\0') expectedNotes.push_back(c.note);
            const auto* event =
                dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(binding::Narrow(zone.Uid) + std::to_string(i), 9)));
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->StartDate, AddDurationToDateTime(At(20250115, 10), -c.offset.value_or(offset)));
        }
        EXPECT_EQ(calendar.GetLeftOut(), expectedNotes);
    }
}

// A text longer than a stored text holds (65,535 bytes as stored: 70,000
// letters, or 21,846 CJK characters of three bytes each) leaves its item
// out, named with its size and the limit; the items after it are stored.
// 65,535 letters fit.
TEST_F(ImportTest, ATextLongerThanAnItemHoldsLeavesOnlyItsItemOut) {
    std::string cjk;
    for (int i = 0; i < 21846; ++i) cjk += "\xE6\x97\xA5";  // 日
    const std::string text = Lines({"BEGIN:VCALENDAR", "VERSION:1.0"}) +
                             "BEGIN:VEVENT\r\nUID:letters\r\nSUMMARY:letters\r\nDTSTART:20250115T100000Z\r\n"
                             "DESCRIPTION:" + std::string(70000, 'x') + "\r\nEND:VEVENT\r\n"
                             "BEGIN:VEVENT\r\nUID:cjk\r\nSUMMARY:cjk\r\nDTSTART:20250115T100000Z\r\n"
                             "LOCATION;CHARSET=UTF-8:" + cjk + "\r\nEND:VEVENT\r\n"
                             "BEGIN:VEVENT\r\nUID:fits\r\nSUMMARY:fits\r\nDTSTART:20250115T100000Z\r\n"
                             "DESCRIPTION:" + std::string(65535, 'x') + "\r\nEND:VEVENT\r\n"
                             "BEGIN:VEVENT\r\nUID:after\r\nSUMMARY:after\r\nDTSTART:20250115T100000Z\r\nEND:VEVENT\r\n"
                             "END:VCALENDAR\r\n";
    TwVCalendar calendar;
    Import(calendar, text);
    EXPECT_EQ(calendar.GetLeftOut(),
              (std::vector<std::string>{
                  "item 1 \"letters\": its text Description takes 70,000 bytes, more than the 65,535 a stored text "
                  "holds, so the item was left out",
                  "item 2 \"cjk\": its text Location takes 65,538 bytes, more than the 65,535 a stored text holds, so "
                  "the item was left out"}));
    EXPECT_EQ(calendar.GetStoredCount(), 2u);
    EXPECT_EQ(Event(u"letters"), nullptr);
    EXPECT_EQ(Event(u"cjk"), nullptr);
    ASSERT_NE(Event(u"fits"), nullptr);
    EXPECT_EQ(Event(u"fits")->Extra().Description.View().size(), 65535u);
    EXPECT_NE(Event(u"after"), nullptr);
}

// The report names every item that lost something, however many: 150
// events with an end that cannot be read, more than one list of notes held
// before.
TEST_F(ImportTest, TheReportNamesEveryItemThatLostSomething) {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (int i = 1; i <= 150; ++i) {
        text += "BEGIN:VEVENT\r\nUID:late" + std::to_string(i) + "\r\nSUMMARY:late " + std::to_string(i) +
                "\r\nDTSTART:20250115T100000Z\r\nDTEND:soon\r\nEND:VEVENT\r\n";
    }
    text += "END:VCALENDAR\r\n";
    TwVCalendar calendar;
    Import(calendar, text);
    ASSERT_EQ(calendar.GetLeftOut().size(), 150u);
    EXPECT_EQ(calendar.GetLeftOut().back(),
              "item 150 \"late 150\": DTEND \"soon\" cannot be read; the end follows from the start");
}

// A second item of a uid the import read before, with a request, is left
// out and named as such; the first stays as it was read. A reply to it is
// no copy.
TEST_F(ImportTest, ASecondCopyOfAUidIsNamedAsSuch) {
    const std::string text = Lines({"BEGIN:VCALENDAR", "VERSION:1.0",
                                    "BEGIN:VEVENT", "UID:twice", "SUMMARY:first", "DTSTART:20250115T100000Z", "END:VEVENT",
                                    "BEGIN:VEVENT", "UID:once", "SUMMARY:between", "DTSTART:20250115T100000Z", "END:VEVENT",
                                    "BEGIN:VEVENT", "UID:twice", "SUMMARY:again", "DTSTART:20250116T100000Z", "END:VEVENT",
                                    "END:VCALENDAR"});
    TwVCalendar calendar;
    Import(calendar, text);
    EXPECT_EQ(calendar.GetLeftOut(),
              std::vector<std::string>{
                  "item 3 \"again\": its UID \"twice\" was read before, from item 1, so this second copy was left out"});
    EXPECT_EQ(calendar.GetStoredCount(), 2u);
    EXPECT_EQ(calendar.GetRefusedCount(), 0u);
    ASSERT_NE(Event(u"twice"), nullptr);
    EXPECT_EQ(Event(u"twice")->Title, UString(u"first"));
}

// Phones leave out a weekly rule's days and the kind of a monthly or yearly
// one: the start's weekday, day of the month and date.
TEST_F(ImportTest, RulesWithoutDaysOrKindTakeTheStarts) {
    struct Case {
        const char* title;
        const char* lines;                  // of the event
        std::vector<DateTime> occurrences;  // up to five; none: kept as one occurrence
        const char* note;
    };
    const auto at = [](uint32_t day, int hour) { return DateTime(Date(day), Time(hour, 0)); };
    // 2006-04-06 is a Thursday.
    const Case cases[] = {
        {"weekly without days", "DTSTART:20060406T170000Z\r\nRRULE:W1 #0",
         {at(20060406, 17), at(20060413, 17), at(20060420, 17), at(20060427, 17), at(20060504, 17)}, ""},
        {"fortnightly without days", "DTSTART:20060406T170000Z\r\nRRULE:W2 #0",
         {at(20060406, 17), at(20060420, 17), at(20060504, 17), at(20060518, 17), at(20060601, 17)}, ""},
        {"weekly without days, counted", "DTSTART:20060406T090000Z\r\nRRULE:W1 #2",
         {at(20060406, 9), at(20060413, 9)}, ""},
        {"monthly without a kind", "DTSTART:20060131T090000Z\r\nRRULE:M1 #0",
         {at(20060131, 9), at(20060331, 9), at(20060531, 9), at(20060731, 9), at(20060831, 9)}, ""},
        {"monthly without a kind, to a date", "DTSTART:19990621T090000Z\r\nRRULE:M1 19990821",
         {at(19990621, 9), at(19990721, 9), at(19990821, 9)}, ""},
        {"monthly without a kind, to a moment before the last day's",
         "DTSTART:19990621T090000Z\r\nRRULE:M1 19990821T000000", {at(19990621, 9), at(19990721, 9)}, ""},
        {"yearly without a kind", "DTSTART:20060406T090000Z\r\nRRULE:Y1 #3",
         {at(20060406, 9), at(20070406, 9), at(20080406, 9)}, ""},
        {"yearly without a kind, with a day", "DTSTART:20060406T090000Z\r\nRRULE:Y1 20 #0", {},
         "RRULE \"Y1 20 #0\" cannot be kept as written, so the item was stored as a single occurrence"},
    };
    TwVCalendar calendar;
    Import(calendar, ItemsOf<Case>(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.title, 9)));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(FirstOccurrences(*event), c.occurrences);
        EXPECT_EQ(NoteAbout(calendar, c.title), c.note);
    }
}

// An ATTENDEE that names nobody makes no participant, and is named.
TEST_F(ImportTest, AnAttendeeWithoutAnAddressOrNameIsLeftOut) {
    struct Case {
        const char* title;
        const char* lines;  // of the event
        std::vector<std::string> names;
        const char* note;
    };
    const char* const kLeftOut = "an ATTENDEE without an address or a name was left out";
    const Case cases[] = {
        {"empty", "ATTENDEE;ROLE=ATTENDEE:", {}, kLeftOut},
        {"blank", "ATTENDEE;ROLE=ATTENDEE;STATUS=ACCEPTED: ", {}, kLeftOut},
        {"beside one with an address", "ATTENDEE:ann@example.org\r\nATTENDEE;ROLE=ATTENDEE:", {"ann@example.org"},
         kLeftOut},
        {"an empty organiser", "ATTENDEE;ROLE=ORGANIZER:", {}, kLeftOut},
        // Ours write a participant without an address with its name beside it.
        {"named beside it", "ATTENDEE;ROLE=ATTENDEE;X-KEY=K1:\r\nX-NAME;X-KEY=K1:Ann", {"Ann"}, ""},
    };
    TwVCalendar calendar;
    Import(calendar, ItemsOf<Case>(cases, "DTSTART:20260310T090000Z\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.title, 9)));
        ASSERT_NE(event, nullptr);
        std::vector<std::string> names;
        for (uint16_t i = 0; i < event->Participants.Count(); ++i) {
            names.push_back(event->Participants.At(i)->Name.ToBytes(9));
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(NoteAbout(calendar, c.title), c.note);
    }
}

// A calendar inside a calendar is read as one of its own and costs the
// outer one no event; a NUL byte cuts no value; an event's text without a
// set is read in the set that reads it whole. Each is named with its item.
TEST_F(ImportTest, NestedCalendarsNulBytesAndUnnamedSetsCostNoItem) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::pair<std::string, std::string>> stored;  // uid, title
        std::vector<std::string> notes;
    };
    const auto event = [](const std::string& uid, const std::string& summary) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nSUMMARY:" + summary +
               "\r\nDTSTART:20260310T090000Z\r\nEND:VEVENT\r\n";
    };
    const std::string open = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    const std::string close = "END:VCALENDAR\r\n";
    const char* const inside = "calendar: a calendar inside it was read as a calendar of its own";
    const Case cases[] = {
        {"a calendar inside", open + event("n1", "First") + open + event("n2", "Second") + close +
                                  event("n3", "Third") + close,
         {{"n1", "First"}, {"n2", "Second"}, {"n3", "Third"}}, {inside}},
        {"two deep", open + event("d1", "One") + open + event("d2", "Two") + open + event("d3", "Three") + close +
                         event("d4", "Four") + close + event("d5", "Five") + close,
         {{"d1", "One"}, {"d2", "Two"}, {"d3", "Three"}, {"d4", "Four"}, {"d5", "Five"}}, {inside, inside}},
        {"a NUL byte", open + event("z1", "Stand\0up"s) + close, {{"z1", "Standup"}},
         {"event \"Standup\": a NUL byte in SUMMARY was left out"}},
        // 小西 in Shift_JIS.
        {"Shift_JIS", open + event("j1", "\x8F\xAC\x90\xBC") + close, {{"j1", "\xE5\xB0\x8F\xE8\xA5\xBF"}},
         {"event \"\xE5\xB0\x8F\xE8\xA5\xBF\": its text without a character set was read as Shift_JIS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TwVCalendar calendar;
        Import(calendar, c.text);
        EXPECT_EQ(calendar.GetStoredCount(), c.stored.size());
        for (const auto& [uid, title] : c.stored) {
            const auto* stored = dynamic_cast<const TwEvent*>(Stored(u"a", binding::Wide(uid)));
            ASSERT_NE(stored, nullptr) << uid;
            EXPECT_EQ(binding::Narrow(stored->Title), title);
        }
        std::vector<std::string> notes;
        for (const TwVParser::Problem& problem : calendar.GetParseProblems()) notes.push_back(problem.text);
        EXPECT_EQ(notes, c.notes);
    }
}

// Other writers count priorities to 9: past our range they are read as its
// nearest end, and named; 0 gives none.
TEST_F(ImportTest, TaskPriorityOutsideOneToFiveIsReadAsItsNearestEnd) {
    struct Case {
        const char* title;
        const char* lines;  // of the task
        uint16_t priority;  // 0: the one a task without PRIORITY gets
        const char* note;
    };
    const Case cases[] = {
        {"nine", "PRIORITY:9", 5, "PRIORITY \"9\" lies outside 1 to 5 and was read as 5"},
        {"seven", "PRIORITY:7", 5, "PRIORITY \"7\" lies outside 1 to 5 and was read as 5"},
        {"below one", "PRIORITY:-2", 1, "PRIORITY \"-2\" lies outside 1 to 5 and was read as 1"},
        {"three", "PRIORITY:3", 3, ""},
        {"none", "PRIORITY:0", 0, ""},
        // A word or a number past any range keeps the default, or the
        // nearest end, but is never taken without a word.
        {"not a number", "PRIORITY:HIGH", 0, "PRIORITY \"HIGH\" is no number and was passed over"},
        {"a word", "PRIORITY:high", 0, "PRIORITY \"high\" is no number and was passed over"},
        {"twenty digits", "PRIORITY:99999999999999999999", 5,
         "PRIORITY \"99999999999999999999\" lies outside 1 to 5 and was read as 5"},
        {"twenty digits below", "PRIORITY:-99999999999999999999", 1,
         "PRIORITY \"-99999999999999999999\" lies outside 1 to 5 and was read as 1"},
        {"without", "", 0, ""},
    };
    TwVCalendar calendar;
    Import(calendar, ItemsOf<Case>(cases, "", "", "VTODO"), u"alice", false);
    const auto* without = dynamic_cast<TwTask*>(Stored(u"a", UString(u"without"), true));
    ASSERT_NE(without, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto* task = dynamic_cast<TwTask*>(Stored(u"a", UString::FromBytes(c.title, 9), true));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->Priority, c.priority != 0 ? c.priority : without->Priority);
        EXPECT_EQ(NoteAbout(calendar, c.title), c.note);
    }
}

// "name=" before the colon is a parameter with an empty value: the line and
// its value are read.
TEST_F(ImportTest, AParameterWithAnEmptyValueKeepsItsLine) {
    struct Case {
        const char* title;
        const char* lines;  // of the event
        const char* description;
        const char* location;
    };
    const Case cases[] = {
        {"a description", "DESCRIPTION;X-NAME=:lead-climber", "lead-climber", ""},
        {"two of them", "LOCATION;LANGUAGE=;X-A=:Hut", "", "Hut"},
        {"before a set", "DESCRIPTION;X-A=;CHARSET=UTF-8:Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", ""},
    };
    TwVCalendar calendar;
    Import(calendar, ItemsOf<Case>(cases, "DTSTART:20260310T090000Z\r\n"));
    EXPECT_TRUE(calendar.GetParseProblems().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.title, 9)));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->Extra().Description.ToBytes(9), c.description);
        EXPECT_EQ(event->Location.ToBytes(9), c.location);
    }
}

// 24:00 is the end of its day, as all-day events are written.
TEST_F(ImportTest, TwentyFourHundredEndsTheDay) {
    struct Case {
        const char* title;
        const char* zone;   // lines of the envelope
        const char* lines;  // of the event
        DateTime start, end;
        const char* note;
    };
    const DateTime newYear(Date(2004, 1, 1), Time(0));
    const DateTime nextDay(Date(2004, 1, 2), Time(0));
    const Case cases[] = {
        {"a whole day", "", "DTSTART:20040101T000000\r\nDTEND:20040101T240000", newYear, nextDay, ""},
        {"in the file's zone", "TZ:+01\r\n", "DTSTART:20040101T000000\r\nDTEND:20040101T240000",
         DateTime(Date(2003, 12, 31), Time(23, 0)), DateTime(Date(2004, 1, 1), Time(23, 0)), ""},
        {"at the year's end", "", "DTSTART:20041231T090000Z\r\nDTEND:20041231T240000Z",
         DateTime(Date(2004, 12, 31), Time(9, 0)), DateTime(Date(2005, 1, 1), Time(0)), ""},
        {"a start at 24:00", "", "DTSTART:20040101T240000Z", nextDay, nextDay, ""},
        {"24:01", "", "DTSTART:20040101T000000Z\r\nDTEND:20040101T240100Z", newYear, newYear,
         "DTEND \"20040101T240100Z\" cannot be read; the end follows from the start"},
        {"25:00", "", "DTSTART:20040101T000000Z\r\nDTEND:20040101T250000Z", newYear, newYear,
         "DTEND \"20040101T250000Z\" cannot be read; the end follows from the start"},
    };
    std::string text;
    for (const Case& c : cases) {
        text += std::string("BEGIN:VCALENDAR\r\nVERSION:1.0\r\n") + c.zone + "BEGIN:VEVENT\r\nUID:" + c.title +
                "\r\nSUMMARY:" + c.title + "\r\n" + c.lines + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    TwVCalendar calendar;
    Import(calendar, text);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto* event = dynamic_cast<TwEvent*>(Stored(u"a", UString::FromBytes(c.title, 9)));
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->StartDate, c.start);
        EXPECT_EQ(event->EndDate, c.end);
        const std::string note = NoteOf(calendar, c.title);
        EXPECT_EQ(note.empty() ? std::string() : note.substr(note.find("\": ") + 3), c.note);
    }
}

// Other writers give a task's state only as "STATUS".
TEST_F(ImportTest, TaskStatusGivesTheStateWhereNoTaskStateIsRead) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"STATUS:COMPLETED", TwTaskState::kCompleted},
        {"X-TASKSTATE:INPROGRESS\r\nSTATUS:COMPLETED", 2},
        {"STATUS:COMPLETED\r\nX-TASKSTATE:WAITING", 4},
        {"X-TASKSTATE:SOMEDAY\r\nSTATUS:COMPLETED", TwTaskState::kCompleted},
        {"STATUS:NEEDS ACTION", TwTaskState::kNotStarted},
    };
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n";
    for (size_t i = 0; i < std::size(cases); ++i) {
        text += "BEGIN:VTODO\r\nUID:s" + std::to_string(i) + "\r\n" + cases[i].first + "\r\nEND:VTODO\r\n";
    }
    text += "END:VCALENDAR\r\n";
    TwVCalendar calendar;
    Import(calendar, text, u"alice", false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].first);
        const auto* task =
            dynamic_cast<TwTask*>(Stored(u"a", UString::FromBytes("s" + std::to_string(i), 9), true));
        ASSERT_NE(task, nullptr);
        EXPECT_EQ(task->TaskState, cases[i].second);
    }
}

// The fixture, which must be there.
std::string File(std::string_view name) {
    std::string text = vcaltest::Fixture(name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

TEST_F(ImportTest, DaylightAndTheCalendarsZonePlaceLocalTimes) {
    TwVCalendar calendar;
    TwTimeZone zone;  // the calendar's own: five hours east
    TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
    period->StartDate = DateTime(Date(1900, 1, 1), Time(0));
    period->Offset = 5 * 3600;
    calendar.CalendarTimeZone = zone;
    Import(calendar, File("daylight.vcs"));
    struct Case {
        const char16_t* uid;
        DateTime start;  // UTC
    };
    const Case cases[] = {
        // TZ +01:00 with daylight time +02 from 28 March 02:00 to 31 October 03:00.
        {u"summer", DateTime(Date(1999, 7, 15), Time(7, 0))},
        {u"winter", DateTime(Date(1999, 1, 15), Time(8, 0))},
        {u"first-summer-hour", DateTime(Date(1999, 3, 28), Time(1, 0))},
        {u"last-summer-second", DateTime(Date(1999, 10, 31), Time(0, 59, 59))},
        {u"back-in-winter", DateTime(Date(1999, 10, 31), Time(2, 0))},
        // No zone in the envelope: the calendar's wall-clock time.
        {u"wall", DateTime(Date(1999, 7, 15), Time(4, 0))},
        {u"utc", DateTime(Date(1999, 7, 15), Time(9, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.uid)));
        const TwEvent* event = Event(c.uid);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->StartDate, c.start);
    }
    EXPECT_EQ(Event(u"summer")->EndDate, DateTime(Date(1999, 7, 15), Time(8, 0)));
}

TEST_F(ImportTest, OtherVersionsAreRefusedAndNothingIsStored) {
    Insert(*viewA_, u"a", Own(u"kept"));
    // A calendar of another version refuses the whole text, the 1.0 one after it too.
    const std::string text = File("version_2.ics") +
                             Lines({"BEGIN:VCALENDAR", "VERSION:1.0", "BEGIN:VEVENT", "UID:v1", "END:VEVENT",
                                    "END:VCALENDAR"});
    for (const bool events : {true, false}) {
        SCOPED_TRACE(events ? "events" : "tasks");
        TwVCalendar calendar;
        ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        const Reference<objmodel::XCursor> cursor = ForImport(u"alice", u"a", events);
        try {
            if (events) {
                calendar.ImportEvents(cursor);
            } else {
                calendar.ImportTasks(cursor);
            }
            ADD_FAILURE() << "imported";
        } catch (const binding::InvalidValueException& e) {
            EXPECT_NE(std::string(e.what()).find("version 2.0"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(CountStored(u"a"), 1u);
    EXPECT_EQ(CountStored(u"a", true), 0u);
    EXPECT_EQ(Event(u"kept")->Title, UString(u"Planning"));
}

TEST_F(ImportTest, RecurrenceExpansionStopsTheImportAtItsCap) {
    // The fixture's flood event, its rule repeated to a megabyte.
    const std::string fixture = File("rrule_flood.vcs");
    const std::string rule = "RRULE:D1 #65535\r\n";
    const size_t at = fixture.find(rule);
    ASSERT_NE(at, std::string::npos);
    std::string text = fixture.substr(0, at);
    while (text.size() < (size_t{1} << 20)) text += rule;
    text += fixture.substr(at);

    TwVCalendar calendar;
    ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
    try {
        calendar.ImportEvents(ForImport(u"alice", u"a"));
        ADD_FAILURE() << "imported";
    } catch (const binding::InvalidValueException& e) {
        EXPECT_NE(std::string(e.what()).find("steps of expansion"), std::string::npos) << e.what();
    }
    // Steps are counted: the cap held, and it was what ended the import.
    EXPECT_LE(calendar.GetExpansionSteps(), TwVCalendar::kDefaultExpansionLimit);
    EXPECT_GT(calendar.GetExpansionSteps() + 65536, TwVCalendar::kDefaultExpansionLimit);
    const TwEvent* before = Event(u"before");
    ASSERT_NE(before, nullptr);
    ASSERT_EQ(before->Recurrencies.Count(), 1u);
    EXPECT_EQ(*before->Recurrencies.At(0)->EndDate.Get(), Date(1999, 3, 10));
    EXPECT_EQ(Event(u"flood"), nullptr);
    EXPECT_EQ(Event(u"after"), nullptr);
    EXPECT_EQ(CountStored(u"a"), 1u);
}

// --- readers on an item's own property set --------------------------------

// A row that can leave properties to their defaults, as the client's cursor
// offers, on a cursor that stores nothing: what the reader leaves to the
// server stays visible.
class DefaultsRow final : public binding::RemoteObject,
                          public XPropertyAccessor,
                          public objmodel::XPropertyDefaults {
public:
    explicit DefaultsRow(TwEvent& event) {
        TwPropertySet::GetWrapper(inner_, static_cast<binding::XInterface*>(nullptr), &event);
    }
    ~DefaultsRow() override { inner_.Clear(); }
    std::vector<UString> defaulted;

    Reference<binding::XPropertyCatalog> GetInfo() override { return inner_->GetInfo(); }
    void SetPropertyValue(const UString& name, const binding::Any& value) override {
        inner_->SetPropertyValue(name, value);
        std::erase(defaulted, name);
    }
    binding::Any GetPropertyValue(const UString& name) override { return inner_->GetPropertyValue(name); }
    void AddChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void RemoveChangeListener(const UString&, const Reference<binding::XPropertyChangeListener>&) override {}
    void AddVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}
    void RemoveVetoListener(const UString&, const Reference<binding::XVetoableChangeListener>&) override {}

    int32_t getDefaultState(const UString& name) override {
        return std::find(defaulted.begin(), defaulted.end(), name) != defaulted.end() ? 1 : 0;
    }
    binding::Sequence getDefaultStates(const binding::Sequence&) override { return {}; }
    void setToDefault(const UString& name) override {
        if (getDefaultState(name) == 0) defaulted.push_back(name);
    }
    binding::Any getDefaultValue(const UString&) override { return {}; }
    void setPropertiesToDefault(const binding::Sequence&, const binding::Any&) override {}
    void getPropertyDefaults(const binding::Sequence&, const binding::Any&) override {}

    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (key == binding::keys::kXPropertyAccessor) {
            out = Reference<binding::XInterface>(static_cast<XPropertyAccessor*>(this));
            return true;
        }
        if (key == objmodel::PropertyDefaultsKey()) {
            out = Reference<binding::XInterface>(static_cast<objmodel::XPropertyDefaults*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

private:
    Reference<XPropertyAccessor> inner_;
};

class RowOnlyCursor final : public binding::RemoteObject, public objmodel::XCursor {
public:
    explicit RowOnlyCursor(Reference<XPropertyAccessor> row) : row_(std::move(row)) {}
    Reference<XPropertyAccessor> getCurrentRow() override { return row_; }
    bool isOnRow() override { return true; }
    bool isBeforeFirst() override { return false; }
    bool isAfterLast() override { return false; }
    bool isFirst() override { return true; }
    bool isLast() override { return true; }
    bool moveFirst() override { return true; }
    bool moveBy(int32_t) override { return false; }
    bool moveLast() override { return true; }
    void insertNewRow() override {}
    void editRow() override {}
    bool updateRow() override { return true; }
    bool deleteRow() override { return true; }
    void cancelRowUpdate() override {}
    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (objmodel::IsCursorKey(key)) {
            out = Reference<binding::XInterface>(static_cast<objmodel::XCursor*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }

private:
    Reference<XPropertyAccessor> row_;
};

TEST(ImportRow, OwnerIsLeftToTheServerUnlessAnOrganiserIsRead) {
    TwEvent::Class();
    const std::pair<const char*, int32_t> cases[] = {
        {"SUMMARY:s\r\n", 1},
        {"ATTENDEE;ROLE=ORGANIZER:org@example.org\r\n", 0},
    };
    for (const auto& [lines, ownerDefaulted] : cases) {
        SCOPED_TRACE(lines);
        TwEvent event;
        const Reference<DefaultsRow> row = tools::Make<DefaultsRow>(event);
        TwVCalendar calendar;
        const std::string text =
            std::string("BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\n") + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        ASSERT_TRUE(calendar.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        const Reference<RowOnlyCursor> cursor = tools::Make<RowOnlyCursor>(Reference<XPropertyAccessor>(row.get()));
        calendar.ImportEvents(Reference<objmodel::XCursor>(cursor.get()));
        EXPECT_EQ(row->getDefaultState(UString(u"Owner")), ownerDefaulted);
    }
}

class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        TwEvent::Class();
        event.StartDate = DateTime(Date(1999, 3, 1), Time(10, 30));
        event.Priority = 3;
        TwPropertySet::GetWrapper(row, static_cast<binding::XInterface*>(nullptr), &event);
        ASSERT_TRUE(row);
    }
    void TearDown() override { row.Clear(); }
    // The first object of a VEVENT built from lines.
    void Parse(const std::string& lines) {
        const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n" + lines + "END:VEVENT\r\nEND:VCALENDAR\r\n";
        ASSERT_TRUE(document.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        item = document.GetObjects().back()->FindProperty("VEVENT");
        ASSERT_NE(item, nullptr);
    }

    TwEvent event;
    Reference<XPropertyAccessor> row;
    TwVCalendar document;
    const TwVNode* item = nullptr;
};

TEST_F(ReaderTest, PriorityIsReadWithinOneToFive) {
    const std::pair<const char*, uint16_t> cases[] = {{"0", 3}, {"6", 5}, {"1", 1}, {"5", 5}, {"x", 3}, {"-1", 1}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        event.Priority = 3;
        document.GetObjects().clear();
        Parse(std::string("PRIORITY:") + text + "\r\n");
        ASSERT_TRUE(document.ReadItemCommon(*row, *item->FindProperty("PRIORITY"), *item));
        EXPECT_EQ(event.Priority, expected);
    }
}

TEST_F(ReaderTest, AlarmsUpToFifteenDaysBeforeTheStartAreKept) {
    struct Case {
        const char* lines;
        std::vector<std::pair<uint16_t, int32_t>> reminders;  // type, offset
    };
    const Case cases[] = {
        {"DALARM:19990301T101500Z;;;Ring\r\n", {{1, -900}}},
        {"DALARM:19990301T103000Z\r\n", {{1, 0}}},
        {"DALARM:19990301T103100Z\r\n", {}},
        {"DALARM:19990215T103000Z\r\n", {{1, -14 * 86400}}},
        {"DALARM:19990214T103000Z\r\n", {{1, -15 * 86400}}},
        {"DALARM:19990214T102959Z\r\n", {}},
        {"DALARM:not a time\r\n", {}},
        {"AALARM:19990301T101500Z;;;bell.wav\r\nDALARM:19990301T101500Z;;;Ring\r\n", {{3, -900}}},
        {"DALARM:19990301T101500Z\r\nMALARM:19990301T100000Z;;;al@example.org;Ring\r\n", {{1, -900}, {4, -1800}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        event.Reminders.Clear();
        document.GetObjects().clear();
        Parse(c.lines);
        document.ReadAlarms(*row, *item);
        std::vector<std::pair<uint16_t, int32_t>> got;
        for (uint16_t i = 0; i < event.Reminders.Count(); ++i) {
            got.emplace_back(event.Reminders.At(i)->Type, event.Reminders.At(i)->Offset.GetSeconds());
        }
        EXPECT_EQ(got, c.reminders);
    }
    ASSERT_EQ(event.Reminders.Count(), 2u);
    EXPECT_EQ(event.Reminders.At(1)->Action, UString(u"al@example.org"));
}

// A sound alarm is written with a display line beside it; other writers
// put the display line first.
TEST_F(ReaderTest, SoundAndDisplayAlarmsPairInEitherOrder) {
    struct Case {
        const char* lines;
        std::vector<std::string> reminders;  // type, offset, action
    };
    const Case cases[] = {
        {"AALARM:19990301T101500Z;;;bell.wav\r\nDALARM:19990301T101500Z;;;Ring\r\n", {"3 -900 bell.wav"}},
        {"DALARM:19990301T101500Z;;;Ring\r\nAALARM:19990301T101500Z;;;bell.wav\r\n", {"3 -900 bell.wav"}},
        {"DALARM:19990301T101500Z\r\nMALARM:19990301T100000Z;;;al@example.org\r\n"
         "AALARM:19990301T101500Z;;;bell.wav\r\n",
         {"3 -900 bell.wav", "4 -1800 al@example.org"}},
        // At another time the sound is a second alarm, which the item cannot keep.
        {"DALARM:19990301T101500Z\r\nAALARM:19990301T100000Z;;;bell.wav\r\n", {"1 -900 "}},
        {"AALARM:19990301T101500Z;;;bell.wav\r\nAALARM:19990301T101500Z;;;gong.wav\r\n", {"3 -900 bell.wav"}},
        {"DALARM:19990301T101500Z\r\nDALARM:19990301T101500Z\r\n", {"1 -900 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        event.Reminders.Clear();
        document.GetObjects().clear();
        Parse(c.lines);
        document.ReadAlarms(*row, *item);
        std::vector<std::string> got;
        for (uint16_t i = 0; i < event.Reminders.Count(); ++i) {
            const TwReminder& r = *event.Reminders.At(i);
            got.push_back(std::to_string(r.Type) + " " + std::to_string(r.Offset.GetSeconds()) + " " +
                          binding::Narrow(r.Action));
        }
        EXPECT_EQ(got, c.reminders);
    }
}

TEST_F(ReaderTest, DateTimesHonourTheirZone) {
    struct Case {
        const char* text;
        std::optional<int32_t> offset;
        std::optional<DateTime> expected;
    };
    const DateTime morning(Date(1999, 3, 1), Time(10, 30));
    const Case cases[] = {
        {"19990301T103000Z", std::nullopt, morning},
        {" 19990301T103000Z ", 7200, morning},
        {"19990301T103000", 7200, DateTime(Date(1999, 3, 1), Time(8, 30))},
        {"19990301T103000", -5 * 3600, DateTime(Date(1999, 3, 1), Time(15, 30))},
        {"19990301T233000", -3600, DateTime(Date(1999, 3, 2), Time(0, 30))},
        {"19990301T103000", std::nullopt, morning},
        {"1999-03-01", std::nullopt, std::nullopt},
        {"19990301T1030", std::nullopt, std::nullopt},
        {"19990332T103000Z", std::nullopt, std::nullopt},
        {"19990301T250000Z", std::nullopt, std::nullopt},
        {"19990301T103000X", std::nullopt, std::nullopt},
        {"19990301T103000ZZ", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TwVCalendar::ParseDateTimeText(c.text, c.offset), c.expected);
    }
    const std::pair<const char*, std::optional<int32_t>> zones[] = {
        {"+02:00", 7200}, {"-0500", -18000}, {"+01", 3600}, {"-00:30", -1800}, {"+14", 14 * 3600},
        {"+1", std::nullopt}, {"02:00", std::nullopt}, {"+15", std::nullopt}, {"+02:60", std::nullopt},
        {"+02:", std::nullopt}, {"+0200x", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, expected] : zones) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TwVCalendar::ParseZoneOffset(text), expected);
    }
}

}  // namespace
