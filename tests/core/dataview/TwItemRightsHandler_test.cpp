// The rights of a viewer on another user's events and tasks: what the view
// levels the owner grants show and which access mode they give, what a
// viewer with full access may change in items other calendars own, who may
// remove what, and how the rights follow the owner's and the viewer's
// records.
#include "core/dataview/TwItemRightsHandler.h"

#include "core/dataview/TwWriteRefusals.h"
#include "core/items/TwAccessRights.h"
#include "core/values/TwStructClass.h"
#include "rights_test_support.h"

namespace rights_test {
namespace {

// Flag value the tests pass to Update to mark a write as a reply forwarded from a participant. The
// tests send such writes in at stack.rights, while a user's own edits enter at stack.client.
constexpr uint16_t kReplyFlags = 2;

// Records what would be delivered to other calendars.
class RecordingRightsHandler : public TwItemRightsHandler {
public:
    using TwItemRightsHandler::TwItemRightsHandler;
    // One line per call, in call order. The tests compare the whole list, so an extra or reordered
    // delivery fails them as surely as a lacking one.
    std::vector<std::string> sent;

protected:
    // Which of the two lists is non-null tells the event apart: an insert has current alone, a
    // change has both, a removal has previous alone. The base method is not called, so nothing
    // goes on from here.
    void Distribute(TwScheduleItem& item, const TwValueList* current, const TwValueList* previous) override {
        sent.push_back("distribute " + Narrow(item.Title) + (current != nullptr ? " current" : "") +
                       (previous != nullptr ? " previous" : ""));
    }
    // Logs the state as its number, so an accepted reply to Review reads "reply Review state 2".
    void SendReply(TwScheduleItem& item, const TwParticipant& entry) override {
        sent.push_back("reply " + Narrow(item.Title) + " state " + std::to_string(entry.State));
    }
};

// Sets up one calendar owner, alice, and four viewers who differ in what they may do: dora is
// alice's designate, sam a super administrator, bob gets what Grant gives him, and carol mostly
// serves as the foreign organiser.
class ItemRightsTest : public ServerFixture {
protected:
    void SetUp() override {
        ServerFixture::SetUp();
        // Designates holds uids as text, so alice can name dora before dora's own record is added.
        alice_ = AddUser(u"alice", u"alice", Values({{u"Designates", Texts({u"dora"})}}));
        AddUser(u"bob", u"bob");
        AddUser(u"carol", u"carol");
        AddUser(u"dora", u"dora");
        AddUser(u"sam", u"sam", Values({{u"IsSuperAdministrator", Flag(true)}}));
        // A fatal failure in SetUp makes the framework skip the test body, so the tests can use
        // alice_ without checking it.
        ASSERT_NE(alice_, nullptr);
    }

    // The view levels alice grants bob.
    void Grant(uint16_t viewPublic, uint16_t viewConfidential, uint16_t viewPrivate) {
        // The list written below has bob's entry alone and replaces the UserRights stored before,
        // so a second Grant overrides the first instead of adding to it. Level 1 shows everything,
        // 2 the busy times and 3 nothing.
        TwAccessRightsList rights;
        TwAccessRights* entry = rights.Append();
        entry->ResourceUid = UString(u"bob");
        entry->ViewPublic = viewPublic;
        entry->ViewConfidential = viewConfidential;
        entry->ViewPrivate = viewPrivate;
        TwValueHolder value;
        value.SetValue(&rights, TwStructSequenceType<TwAccessRights>());
        Change(Resources(), alice_, Values({{u"UserRights", value}}));
    }

    // An item of alice's calendar organised by the user of ownerLogin.
    TwObject* AddItem(const char16_t* title, uint16_t accessLevel, const char16_t* ownerLogin = u"alice",
                      bool task = false, TwValueHolder participants = Many({})) {
        // Inserts straight into the stored calendar, below any ItemStack, so no viewer's rights
        // are applied to the set-up. Access level 1 is private, 2 public and 3 confidential. Role
        // 3 marks the organiser, who need not be alice although the item lies in her calendar.
        return Insert(Items(u"alice", task), Values({{u"Title", Text(title)},
                                                     {u"AccessLevel", Number(accessLevel)},
                                                     {u"StartDate", Time(20240301, 9000000)},
                                                     {u"EndDate", Time(20240301, 10000000)},
                                                     {u"Owner", One(Participant(UrlOf(ownerLogin), 3))},
                                                     {u"Participants", participants}}));
    }

    // Reads the item itself, past the rights filter, to learn the full set of names. AccessMode is
    // added by hand because the filter supplies it with the values it passes on.
    std::set<std::string> AllNames(TwObject* item) {
        TwPropertyValueList values;
        item->GetPropertyValues(values);
        std::set<std::string> names = Shown(values);
        names.insert("AccessMode");
        return names;
    }

    TwResource* alice_ = nullptr;
};

// Each row grants levels anew, inserts a fresh item and opens a fresh stack, so the rows do not
// depend on each other's outcome.
TEST_F(ItemRightsTest, ViewLevelsDecideWhatIsShownAndTheAccessMode) {
    // kContents: all but the reminders, which are the calendar user's own.
    enum class Shows { kAll, kContents, kBusyTimes, kNothing };
    struct Case {
        const char* label;
        const char16_t* viewer;
        uint16_t viewPublic, viewConfidential, viewPrivate;
        uint16_t accessLevel;
        bool task;
        Shows shows;
        // Expected AccessMode. 0x10 goes with busy times, 0x30 with full contents and 0x133 with
        // owner rights; bit 0x100 within the last is the right to remove.
        uint16_t mode;
    };
    // The three view levels stand in the order public, confidential, private, which is not the
    // order of the access level numbers. In the first row access level 1 is private, so the third
    // level, 2, counts and gives busy times with 0x10. In the first nine rows the two other levels
    // differ from the one that counts, so picking the wrong one fails.
    const Case cases[] = {
        {"private, busy times", u"bob", 1, 1, 2, 1, false, Shows::kBusyTimes, 0x10},
        {"private, nothing", u"bob", 1, 1, 3, 1, false, Shows::kNothing, 0},
        {"private, all", u"bob", 3, 3, 1, 1, false, Shows::kContents, 0x30},
        {"public, busy times", u"bob", 2, 3, 3, 2, false, Shows::kBusyTimes, 0x10},
        {"public, nothing", u"bob", 3, 1, 1, 2, false, Shows::kNothing, 0},
        {"public, all", u"bob", 1, 3, 3, 2, false, Shows::kContents, 0x30},
        {"confidential, busy times", u"bob", 3, 2, 3, 3, false, Shows::kBusyTimes, 0x10},
        {"confidential, nothing", u"bob", 1, 3, 1, 3, false, Shows::kNothing, 0},
        {"confidential, all", u"bob", 3, 1, 3, 3, false, Shows::kContents, 0x30},
        {"a task has no busy times", u"bob", 1, 1, 2, 1, true, Shows::kNothing, 0x10},
        {"access level 0 is confidential's worst", u"bob", 1, 1, 1, 0, false, Shows::kNothing, 0},
        {"access level 4 likewise", u"bob", 1, 1, 1, 4, false, Shows::kNothing, 0},
        {"view level 0 shows nothing", u"bob", 0, 0, 0, 2, false, Shows::kNothing, 0},
        {"view level 7 shows nothing", u"bob", 7, 7, 7, 2, false, Shows::kNothing, 0},
        {"the owner", u"alice", 3, 3, 3, 1, false, Shows::kAll, 0x133},
        {"his designate", u"dora", 3, 3, 3, 1, false, Shows::kAll, 0x133},
        {"a super administrator", u"sam", 3, 3, 3, 3, true, Shows::kAll, 0x133},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Grant(c.viewPublic, c.viewConfidential, c.viewPrivate);
        TwObject* item = AddItem(u"Dentist", c.accessLevel, u"alice", c.task);
        ASSERT_NE(item, nullptr);
        ItemStack<> stack(*server_, u"alice", c.viewer, c.task);
        const TwPropertyValueList values = stack.Read(stack.rights, item);
        // AccessMode is delivered even when nothing else is shown and its value is 0, so it is the
        // starting point for each kind of row.
        std::set<std::string> expected{"AccessMode"};
        if (c.shows == Shows::kAll || c.shows == Shows::kContents) expected = AllNames(item);
        if (c.shows == Shows::kContents) expected.erase("Reminders");
        // The title is not among these names, so a busy-times viewer learns when the owner is
        // occupied but not with what. The task row expects kNothing although its mode is 0x10,
        // since a task has no such times to show.
        if (c.shows == Shows::kBusyTimes) {
            expected.insert({"BusyType", "Recurrencies", "StartDate", "EndDate", "DayEvent"});
        }
        EXPECT_EQ(Shown(values), expected);
        EXPECT_EQ(NumberOf(values, u"AccessMode"), c.mode);
        // Blanked values keep their place: the list is as long as ever.
        EXPECT_EQ(values.Count(), AllNames(item).size());
        // Ties the removal check to the mode: 0x133 & 0x100 is nonzero, so the owner, the
        // designate and the administrator may remove, while 0x30 & 0x100 is 0 and bob may not,
        // even where he sees the contents.
        EXPECT_EQ(stack.rightsHandler.MayRemove(item), (c.mode & 0x100) != 0);
    }
}

// Looks at one calendar through dora, who has full access to it, so the differences between the
// modes come from the items alone: who organises them and what part alice has in them.
TEST_F(ItemRightsTest, FullAccessGivesOwnerRightsOnlyOnItemsTheOwnerOrganises) {
    TwObject* own = AddItem(u"own", 2);
    TwObject* foreign = AddItem(u"carol's", 2, u"carol");
    // A bare uid names no calendar: the item is nobody's.
    TwObject* bare = Insert(Items(u"alice"), Values({{u"Owner", One(Participant(UString(u"alice"), 3))}}));
    // Alice attends with role 2 while bob is the responsible one. The expected 0x31 shows that the
    // entry of the calendar's owner counts, not bob's.
    TwObject* attending =
        AddItem(u"attending", 2, u"carol", false, Many({Participant(UrlOf(u"alice"), 2), Participant(UrlOf(u"bob"), 1)}));
    TwObject* responsible = AddItem(u"responsible", 2, u"carol", false, Many({Participant(UrlOf(u"alice"), 1)}));

    ItemStack<> designate(*server_, u"alice", u"dora");
    EXPECT_EQ(designate.rightsHandler.GetAccessMode(own), 0x133);
    // Full access to the calendar still lets dora read this item in full, 0x30, but the low bits
    // and 0x100 are absent because carol organises it.
    EXPECT_EQ(designate.rightsHandler.GetAccessMode(foreign), 0x30);
    EXPECT_EQ(designate.rightsHandler.GetAccessMode(bare), 0x30);
    // Alice's entry in the item adds to the 0x30 of a foreign item: attending adds 0x01, being
    // responsible adds 0x02. Dora gets these bits on alice's behalf, as she is no participant
    // herself.
    EXPECT_EQ(designate.rightsHandler.GetAccessMode(attending), 0x31);
    EXPECT_EQ(designate.rightsHandler.GetAccessMode(responsible), 0x32);

    // Removal follows bit 0x100: without MayRemoveForeignItems only the own item goes.
    designate.rights.RemoveObject(UString(), foreign);
    designate.rights.RemoveObject(UString(), own);
    EXPECT_EQ(dynamic_cast<TwContainerObject*>(foreign)->removed, 0);
    // The object is still read after its removal from the calendar; its removed field tells that
    // the removal went through.
    EXPECT_EQ(dynamic_cast<TwContainerObject*>(own)->removed, 1);

    // The right belongs to the viewer's record, dora's, and not to alice's. The open stack picks
    // the change up: the mode goes from 0x30 to 0x130, which adds removal but none of the low
    // bits.
    Change(Resources(), Resources().FindByUid(UString(u"dora")), Values({{u"MayRemoveForeignItems", Flag(true)}}));
    EXPECT_EQ(designate.rightsHandler.GetAccessMode(foreign), 0x130);
    designate.rights.RemoveObject(UString(), foreign);
    EXPECT_EQ(dynamic_cast<TwContainerObject*>(foreign)->removed, 1);
}

TEST_F(ItemRightsTest, ViewerWithoutFullAccessWritesNothing) {
    // Bob sees every access level in full, so the writes below fail for want of the right to
    // change and not because the item is hidden from him.
    Grant(1, 1, 1);
    TwObject* item = AddItem(u"Lunch", 2);
    // Taken before the first attempt, so that a write which stores no value but still touches the
    // item would show.
    const tools::DateTime stamp = dynamic_cast<TwContainerObject*>(item)->LastModified;
    ItemStack<> stack(*server_, u"alice", u"bob");
    // A refused insert is reported by a null result; it does not throw.
    EXPECT_EQ(Insert(stack.client, Values({{u"Title", Text(u"mine")}})), nullptr);
    stack.Update(stack.client, item, Values({{u"Title", Text(u"changed")}, {u"AccessLevel", Number(1)}}));
    stack.rights.RemoveObject(UString(), item);
    const auto* event = dynamic_cast<TwEvent*>(item);
    EXPECT_EQ(Narrow(event->Title), "Lunch");
    EXPECT_EQ(event->AccessLevel, 2);
    EXPECT_EQ(event->removed, 0);
    // Not even the time stamp moves.
    EXPECT_EQ(event->LastModified, stamp);
    // Counted in the stored calendar, not through bob's stack: one item means that neither the
    // insert nor the removal got through.
    EXPECT_EQ(Items(u"alice").GetObjectCount(), 1);
}

TEST_F(ItemRightsTest, ParticipantChangesOnlyHisReplyAndPerUserValuesInAnotherOrganisersItem) {
    // Carol organises the item and has already accepted, state 2; alice attends with state 1,
    // unanswered. Both start values matter, as the checks below tell a kept value from a written
    // one.
    TwObject* item = AddItem(u"Review", 2, u"carol", false,
                             Many({Participant(UrlOf(u"carol"), 3, 2), Participant(UrlOf(u"alice"), 2, 1)}));
    ItemStack<RecordingRightsHandler> stack(*server_, u"alice", u"alice");
    TwParticipant mine = Participant(UrlOf(u"alice"), 2, TwParticipantState::kAccepted);
    mine.Notes = UString(u"late");
    // He also tries to decline for carol and to make himself responsible.
    mine.Role = TwParticipantRole::kResponsible;
    // One update mixes permitted and forbidden changes. The permitted ones are to be stored and
    // the others left out, so the update is not refused as a whole.
    stack.Update(stack.client, item,
                 Values({{u"Title", Text(u"Renamed")},
                         {u"AccessLevel", Number(1)},
                         {u"Participants", Many({Participant(UrlOf(u"carol"), 3, 3), mine})}}));

    const auto* event = dynamic_cast<TwEvent*>(item);
    EXPECT_EQ(Narrow(event->Title), "Review");
    // The access level is alice's own setting for her copy, so it goes from 2 to 1 although she
    // does not organise the item.
    EXPECT_EQ(event->AccessLevel, 1);
    ASSERT_EQ(event->Participants.Count(), 2);
    // Carol's entry keeps state 2 although the list sent in gave her 3; another participant's
    // answer is not alice's to change.
    EXPECT_EQ(event->Participants.At(0)->State, 2);
    EXPECT_EQ(event->Participants.At(1)->State, TwParticipantState::kAccepted);
    EXPECT_EQ(Narrow(event->Participants.At(1)->Notes), "late");
    EXPECT_EQ(event->Participants.At(1)->Role, 2);
    // One reply for the whole update: the new access level concerns alice alone and adds no
    // delivery.
    EXPECT_EQ(stack.rightsHandler.sent, std::vector<std::string>{"reply Review state 2"});

    // The same reply again changes nothing and sends nothing.
    stack.rightsHandler.sent.clear();
    stack.Update(stack.client, item, Values({{u"Participants", Many({mine})}}));
    EXPECT_TRUE(stack.rightsHandler.sent.empty());
}

// What the viewer asked for in another organiser's item and could not
// have is a refusal, with its reason, beside what was stored; what changes
// nothing, or only what he may change, is none. A forwarded reply carries
// its sender's whole copy and is never one.
TEST_F(ItemRightsTest, ALeftOutChangeOfAnotherOrganisersItemIsARefusalWithItsReason) {
    // Entries made without a state start as kNeedsAction, which is 1 in the state column below.
    // Against this list, answered differs in alice's state alone and carolDeclines in carol's
    // alone.
    const TwValueHolder invited = Many({Participant(UrlOf(u"carol"), 3), Participant(UrlOf(u"alice"), 2)});
    const TwValueHolder answered =
        Many({Participant(UrlOf(u"carol"), 3), Participant(UrlOf(u"alice"), 2, TwParticipantState::kAccepted)});
    const TwValueHolder carolDeclines =
        Many({Participant(UrlOf(u"carol"), 3, TwParticipantState::kDeclined), Participant(UrlOf(u"alice"), 2)});
    const struct {
        const char* what;
        TwPropertyValueList values;
        uint16_t flags;
        // Whether a refusal is expected is independent of what gets stored: in the second row the
        // title is refused while the answer beside it is stored as state 2.
        bool refused;
        const char* title;  // stored afterwards
        int state;          // of alice's entry afterwards
    } cases[] = {
        {"a new title", Values({{u"Title", Text(u"Renamed")}}), 0, true, "Review", 1},
        {"a new title beside his answer", Values({{u"Title", Text(u"Renamed")}, {u"Participants", answered}}), 0,
         true, "Review", 2},
        {"another participant's answer", Values({{u"Participants", carolDeclines}}), 0, true, "Review", 1},
        {"new times", Values({{u"StartDate", Time(20240302, 9000000)}}), 0, true, "Review", 1},
        {"his answer", Values({{u"Participants", answered}}), 0, false, "Review", 2},
        {"his answer alone",
         Values({{u"Participants", Many({Participant(UrlOf(u"alice"), 2, TwParticipantState::kAccepted)})}}), 0,
         false, "Review", 2},
        {"his access level", Values({{u"AccessLevel", Number(1)}}), 0, false, "Review", 1},
        {"the title it has", Values({{u"Title", Text(u"Review")}, {u"Participants", invited}}), 0, false, "Review", 1},
        {"a forwarded reply with a title", Values({{u"Title", Text(u"Renamed")}, {u"Participants", answered}}),
         kReplyFlags, false, "Review", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh item per row, since an answer stored by one row would make the same answer in
        // the next no change at all.
        TwObject* item = AddItem(u"Review", 2, u"carol", false, invited);
        ItemStack<RecordingRightsHandler> stack(*server_, u"alice", u"alice");
        // Handed to no call, it collects the refusals of writes made while it exists, so it has to
        // be declared before the update.
        TwWriteRefusals refusals;
        // Forwarded replies enter at the rights level, the viewer's own edits at the client level
        // above it. The cast gives both branches the common type the conditional needs.
        TwContainer& level = c.flags == kReplyFlags ? static_cast<TwContainer&>(stack.rights) : stack.client;
        stack.Update(level, item, c.values, c.flags);
        // A row yields at most one refusal, also where a refused title comes together with an
        // accepted answer.
        EXPECT_EQ(refusals.Count(), c.refused ? 1u : 0u);
        EXPECT_EQ(refusals.Reason().IsEmpty(), !c.refused);
        if (c.refused) EXPECT_NE(Narrow(refusals.Reason()).find("organised in another calendar"), std::string::npos);
        const auto* event = dynamic_cast<TwEvent*>(item);
        EXPECT_EQ(Narrow(event->Title), c.title);
        ASSERT_EQ(event->Participants.Count(), 2);
        // Two entries remain even where the row sent alice's alone, so a list from a participant
        // is merged and does not replace the stored one. In the last row not even the answer is
        // taken over: the state stays 1.
        EXPECT_EQ(event->Participants.At(1)->State, c.state);
        EXPECT_EQ(event->Participants.At(0)->State, TwParticipantState::kNeedsAction);
    }
}

TEST_F(ItemRightsTest, ForwardedReplyChangesOnlyThatParticipantsEntry) {
    TwObject* item = AddItem(u"Party", 2, u"alice", false,
                             Many({Participant(UrlOf(u"bob"), 2), Participant(UrlOf(u"carol"), 2)}));
    // Sam has full access, so an ordinary update of his could rename the item. That the title
    // stays must therefore come from the reply flag.
    ItemStack<RecordingRightsHandler> stack(*server_, u"alice", u"sam");
    stack.Update(stack.rights, item,
                 Values({{u"Title", Text(u"Hijacked")},
                         {u"Participants", Many({Participant(UrlOf(u"bob"), 2, TwParticipantState::kDeclined)})}}),
                 kReplyFlags);
    const auto* event = dynamic_cast<TwEvent*>(item);
    EXPECT_EQ(Narrow(event->Title), "Party");
    // The reply carried bob's entry alone; carol, whom it does not mention, is neither dropped nor
    // changed.
    ASSERT_EQ(event->Participants.Count(), 2);
    EXPECT_EQ(event->Participants.At(0)->State, TwParticipantState::kDeclined);
    EXPECT_EQ(event->Participants.At(1)->State, TwParticipantState::kNeedsAction);
}

TEST_F(ItemRightsTest, OnlyTheResponsibleParticipantCompletesAnotherOrganisersTask) {
    // Alice is responsible, role 1, for the first task and merely attends, role 2, the second.
    // Carol organises both, so the role is the one difference that counts.
    TwObject* responsible = AddItem(u"Report", 2, u"carol", true, Many({Participant(UrlOf(u"alice"), 1)}));
    TwObject* attendee = AddItem(u"Slides", 2, u"carol", true, Many({Participant(UrlOf(u"alice"), 2)}));
    ItemStack<> stack(*server_, u"alice", u"alice", true);
    for (TwObject* task : {responsible, attendee}) {
        // Both tasks get the same values. The percentage becomes 50 where alice is responsible and
        // stays 0 where she attends; the title sent along is left out even for the responsible
        // one.
        stack.Update(stack.client, task, Values({{u"CompletionPercentage", Number(50)}, {u"Title", Text(u"x")}}));
    }
    EXPECT_EQ(dynamic_cast<TwTask*>(responsible)->CompletionPercentage, 50);
    EXPECT_EQ(dynamic_cast<TwTask*>(attendee)->CompletionPercentage, 0);
    EXPECT_EQ(Narrow(dynamic_cast<TwTask*>(responsible)->Title), "Report");
}

TEST_F(ItemRightsTest, InsertWithTheUidOfAnItemIsCheckedAsItsUpdate) {
    TwObject* item = AddItem(u"Review", 2, u"carol");
    // The uid is what turns the insert below into an update: with it in the values, the insert
    // meets the stored item instead of adding another.
    const UString uid = dynamic_cast<TwContainerObject*>(item)->Uid;
    ItemStack<> stack(*server_, u"alice", u"alice");
    TwPropertyValueList values = Values({{u"Title", Text(u"Renamed")}, {u"AccessLevel", Number(1)}});
    AppendPropertyValue(values, UString(u"Uid"), Text(uid.Data()));
    // The insert returns the existing object, not null and not a new one, although part of its
    // values was refused.
    EXPECT_EQ(Insert(stack.client, values), item);
    EXPECT_EQ(Narrow(dynamic_cast<TwEvent*>(item)->Title), "Review");
    EXPECT_EQ(dynamic_cast<TwEvent*>(item)->AccessLevel, 1);
    EXPECT_EQ(Items(u"alice").GetObjectCount(), 1);
}

// Records what the rights filter passes up.
class ChangeListener : public TwContainerListener {
public:
    void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList& changed) override {
        last = changed;
        ++count;
    }
    void ObjectInserted(TwObject*) override {}
    void ObjectRemoved(TwObject*) override {}
    // Holds the values of the latest notification alone, as each one overwrites the one before;
    // count tells how many came.
    TwPropertyValueList last;
    int count = 0;
};

TEST_F(ItemRightsTest, ChangedAccessLevelPassesEveryValueFilteredAnewWithTheAccessMode) {
    // Public items are shown to bob in full and private ones not at all, so moving the item from
    // level 2 to 1 takes it out of his sight.
    Grant(1, 1, 3);
    TwObject* item = AddItem(u"Secret", 2);
    ItemStack<> stack(*server_, u"alice", u"bob");
    ChangeListener listener;
    stack.rights.AddListener(&listener);

    // Written straight to the stored calendar, so the listener gets what the filter makes of a
    // change from elsewhere. The access level is untouched here, hence the title passes as it is
    // and no AccessMode comes with it.
    Change(Items(u"alice"), item, Values({{u"Title", Text(u"Still public")}}));
    EXPECT_EQ(TextOf(listener.last, u"Title"), "Still public");
    EXPECT_EQ(Find(listener.last, u"AccessMode"), nullptr);

    Change(Items(u"alice"), item, Values({{u"AccessLevel", Number(1)}}));
    // Two changes, two notifications: the refiltered values arrive in one call, not one per value.
    EXPECT_EQ(listener.count, 2);
    EXPECT_EQ(Shown(listener.last), std::set<std::string>{"AccessMode"});
    // The blanked values are still in the list, which lets a listener clear what it was shown
    // before; leaving them out would keep the old title on display.
    EXPECT_EQ(listener.last.Count(), AllNames(item).size());
    EXPECT_EQ(NumberOf(listener.last, u"AccessMode"), 0);
    // The listener is declared after the stack and so destroyed before it. Without this call the
    // stack would still hold a pointer to it while being torn down.
    stack.rights.RemoveListener(&listener);
}

TEST_F(ItemRightsTest, RightsFollowTheOwnersAndTheViewersRecords) {
    Grant(3, 3, 3);
    TwObject* item = AddItem(u"Standup", 2);
    // Both stacks stay open for the whole test, so each new mode below must come from following
    // the changed records and not from opening the calendar again.
    ItemStack<> bob(*server_, u"alice", u"bob");
    ItemStack<> sam(*server_, u"alice", u"sam");
    EXPECT_EQ(bob.rightsHandler.GetAccessMode(item), 0);
    Grant(1, 3, 3);
    EXPECT_EQ(bob.rightsHandler.GetAccessMode(item), 0x30);

    EXPECT_EQ(sam.rightsHandler.GetAccessMode(item), 0x133);
    Change(Resources(), Resources().FindByUid(UString(u"sam")), Values({{u"IsSuperAdministrator", Flag(false)}}));
    // Now alice's default rights apply to him: public items are shown.
    EXPECT_EQ(sam.rightsHandler.GetAccessMode(item), 0x30);
    // The default rights let sam read public items but add none, so losing the administrator flag
    // costs him writing as well as the owner's mode.
    EXPECT_FALSE(sam.rightsHandler.MayInsert());

    // Without the owner's record nothing is granted.
    Resources().RemoveObject(UString(), alice_);
    // Bob had 0x30 a moment ago. With alice's record gone there are no granted rights left to look
    // up, and the mode falls to 0.
    EXPECT_EQ(bob.rightsHandler.GetAccessMode(item), 0);
}

TEST_F(ItemRightsTest, OnlyChangesOfTheOwnersOwnItemsWithFullAccessAreDistributed) {
    // Both stacks watch the same stored calendar and are opened before the first insert, so each
    // handler is there for every change below. Bob may read everything, which is not enough to
    // make his handler distribute.
    ItemStack<RecordingRightsHandler> owner(*server_, u"alice", u"alice");
    Grant(1, 1, 1);
    ItemStack<RecordingRightsHandler> reader(*server_, u"alice", u"bob");
    TwObject* own = AddItem(u"own", 2);
    TwObject* foreign = AddItem(u"foreign", 2, u"carol");
    Change(Items(u"alice"), own, Values({{u"Title", Text(u"own2")}}));
    Change(Items(u"alice"), own, Values({{u"Participants", Many({Participant(UrlOf(u"bob"), 2)})}}));
    Change(Items(u"alice"), foreign, Values({{u"Title", Text(u"foreign2")}}));
    Items(u"alice").RemoveObject(UString(), own);
    // In order: the insert, the new title, the new participants and the removal. The title is read
    // at the time of the call, so the second line already says own2. Neither the insert nor the
    // renaming of carol's item appears.
    EXPECT_EQ(owner.rightsHandler.sent,
              (std::vector<std::string>{"distribute own current", "distribute own2 current previous",
                                        "distribute own2 current previous", "distribute own2 previous"}));
    EXPECT_TRUE(reader.rightsHandler.sent.empty());
}

// A served server: calendar URLs carry its host and port.
class ServedItemRightsTest : public ItemRightsTest {
protected:
    void SetUp() override {
        // Set before the base set-up runs, so that the server and the users' calendars are created
        // with the port already known.
        port_ = UString(u"7117");
        ItemRightsTest::SetUp();
    }
};

// The owner's update writes every participant's calendar on this machine
// with the host this server writes; other hosts and URLs without a port
// stay as given.
TEST_F(ServedItemRightsTest, TheOwnersUpdateWritesCalendarsOnThisMachineWithTheServersHost) {
    // The expected values below are spelled with this host and port, so the test stops here if the
    // server writes its URLs otherwise.
    ASSERT_EQ(Narrow(UrlOf(u"bob")), ".schedule://bob@127.0.0.1:7117/");
    // Host names match regardless of case, and any loopback form counts as this machine. The port
    // is kept as given: the row with 7118 gets the server's host but not its 7117, and its user
    // dan need not exist here.
    const struct {
        const char16_t* given;
        const char* stored;
    } cases[] = {
        {u".schedule://bob@LOCALHOST:7117/", ".schedule://bob@127.0.0.1:7117/"},
        {u".schedule://bob@localhost:7117/", ".schedule://bob@127.0.0.1:7117/"},
        {u".schedule://bob@127.0.0.2:7117/", ".schedule://bob@127.0.0.1:7117/"},
        {u".schedule://dan@[::1]:7118/", ".schedule://dan@127.0.0.1:7118/"},
        {u".schedule://bob@127.0.0.1:7117/", ".schedule://bob@127.0.0.1:7117/"},
        {u".schedule://bob@example.org:7117/", ".schedule://bob@example.org:7117/"},
        {u".schedule://bob@localhost/", ".schedule://bob@localhost/"},
        {u"bob@example.org", "bob@example.org"},
    };
    TwObject* item = AddItem(u"Planning", 2);
    ItemStack<> stack(*server_, u"alice", u"alice");
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(UString(c.given)));
        // Alice organises this item, so her list replaces the stored one; each row leaves one
        // participant and not a growing list.
        stack.Update(stack.client, item, Values({{u"Participants", Many({Participant(UString(c.given), 2)})}}));
        const auto* event = dynamic_cast<TwEvent*>(item);
        ASSERT_EQ(event->Participants.Count(), 1);
        // The uid is optional and dereferenced in the next line, so an unset one has to stop the
        // test first.
        ASSERT_TRUE(event->Participants.At(0)->ResourceUid.IsSet());
        EXPECT_EQ(Narrow(*event->Participants.At(0)->ResourceUid.Get()), c.stored);
    }
}

}  // namespace
}  // namespace rights_test
