// Participants: the copy, taking replies over into an item's list, typed
// access for holders, and where item classes keep their participants.
#include "core/items/TwParticipant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/items/TwProtocolTask.h"
#include "core/items/TwResource.h"
#include "core/items/TwScheduleItem.h"
#include "core/values/TwBuiltinTypes.h"
#include "items_test_support.h"
#include "list_insert_test_support.h"

using namespace items_test;

namespace {

// Checks that a participant copy stands on its own, that MergeParticipantReplies moves replies
// into an item's list, and that inserts and member offsets work for participants. The merge tests
// describe the target, the source and the expected target as short Reply rows, and ListOf turns
// the first two into real lists. The merge may change State and Notes of matching entries and
// nothing else, in the target alone.
TEST(TwParticipantTest, AParticipantCopyOwnsItsValues) {
    TwParticipant without = Participant(u"Ann", nullptr);
    const TwParticipant copyWithout(without);
    EXPECT_FALSE(copyWithout.ResourceUid.IsSet());
    EXPECT_EQ(copyWithout.Name, U(u"Ann"));

    TwParticipant with = Participant(u"Bob", u"cal/bob", TwParticipantState::kAccepted, u"fine");
    with.Role = TwParticipantRole::kAttendee;
    with.UpdateCalendar = 1;
    const TwParticipant copy(with);
    EXPECT_TRUE(copy.Equals(with));
    // The source's uid is first replaced and then removed. The copy must show neither, so the two
    // cannot share the storage of the optional uid.
    with.ResourceUid.Set(U(u"cal/other"));
    with.ResourceUid.Reset();
    ASSERT_TRUE(copy.ResourceUid.IsSet());
    EXPECT_EQ(*copy.ResourceUid.Get(), U(u"cal/bob"));
    EXPECT_EQ(copy.Role, TwParticipantRole::kAttendee);
    EXPECT_EQ(copy.UpdateCalendar, 1);

    // Assigning over a participant that has a uid drops it when the source has none.
    TwParticipant target = Participant(u"Cy", u"cal/cy");
    target = without;
    EXPECT_FALSE(target.ResourceUid.IsSet());
}

// The part of a participant that a merge looks at or changes. The same shape serves for entries of
// an item's list and for replies.
struct Reply {
    const char16_t* resourceUid;  // null: absent
    uint16_t state;
    const char16_t* notes;
};

struct MergeCase {
    const char* what;
    std::vector<Reply> target;
    std::vector<Reply> source;
    std::vector<Reply> expected;  // the target afterwards
};

// Gives the entries a fixed Name, Role, Address and Type, which the merge test reads back
// afterwards to see that they are still in place.
TwParticipantList ListOf(const std::vector<Reply>& replies) {
    TwParticipantList list;
    for (const Reply& r : replies) {
        // Append returns the list's own element, so the fields set after it land in the list and
        // not in the temporary.
        TwParticipant* p = list.Append(Participant(u"name", r.resourceUid, r.state, r.notes));
        p->Role = TwParticipantRole::kAttendee;
        p->Address = U(u"addr");
        p->Type = U(u"type");
    }
    return list;
}

// Entries are matched by the exact uid: "CAL/A" is no reply for "cal/a", and two absent uids do
// not match each other. With two replies for one calendar the first counts, so states 2 and 3 for
// cal/a leave 2. One reply reaches all target entries of its calendar: with states 1 and 5 for
// cal/a, a reply of 4 makes both 4. A reply whose calendar is not in the target adds no entry.
TEST(TwParticipantTest, MergeTakesRepliesOverByCalendar) {
    const MergeCase cases[] = {
        {"matching uid takes state and notes",
         {{u"cal/a", 1, u""}, {u"cal/b", 1, u""}},
         {{u"cal/b", 2, u"yes"}},
         {{u"cal/a", 1, u""}, {u"cal/b", 2, u"yes"}}},
        {"letter case counts",
         {{u"cal/a", 1, u""}},
         {{u"CAL/A", 3, u"no"}},
         {{u"cal/a", 1, u""}}},
        {"the first of two replies for one calendar wins",
         {{u"cal/a", 1, u""}},
         {{u"cal/a", 2, u"first"}, {u"cal/a", 3, u"second"}},
         {{u"cal/a", 2, u"first"}}},
        {"participants without a calendar never change",
         {{nullptr, 1, u"keep"}},
         {{nullptr, 3, u"no"}},
         {{nullptr, 1, u"keep"}}},
        {"a reply without a calendar changes nothing",
         {{u"cal/a", 1, u"keep"}},
         {{nullptr, 3, u"no"}, {u"cal/x", 4, u""}},
         {{u"cal/a", 1, u"keep"}}},
        {"every target entry of the calendar takes the reply",
         {{u"cal/a", 1, u""}, {u"cal/a", 5, u"old"}},
         {{u"cal/a", 4, u"maybe"}},
         {{u"cal/a", 4, u"maybe"}, {u"cal/a", 4, u"maybe"}}},
        {"an empty source changes nothing", {{u"cal/a", 2, u"n"}}, {}, {{u"cal/a", 2, u"n"}}},
    };
    for (const MergeCase& c : cases) {
        TwParticipantList target = ListOf(c.target);
        const TwParticipantList source = ListOf(c.source);
        // Taken before the merge to show that the source comes out unchanged.
        const TwParticipantList sourceBefore = source;
        MergeParticipantReplies(target, source);
        EXPECT_TRUE(source.Equals(sourceBefore)) << c.what;
        // Stops the test on a different count, since the loop below uses the target's index to
        // read the expected rows.
        ASSERT_EQ(target.Count(), c.expected.size()) << c.what;
        for (uint16_t i = 0; i < target.Count(); ++i) {
            const TwParticipant& t = *target.At(i);
            EXPECT_EQ(t.State, c.expected[i].state) << c.what << " #" << i;
            EXPECT_EQ(t.Notes, U(c.expected[i].notes)) << c.what << " #" << i;
            EXPECT_EQ(t.ResourceUid.IsSet(), c.expected[i].resourceUid != nullptr) << c.what;
            // Nothing but the reply changes.
            EXPECT_EQ(t.Name, U(u"name")) << c.what;
            EXPECT_EQ(t.Role, TwParticipantRole::kAttendee) << c.what;
            EXPECT_EQ(t.Address, U(u"addr")) << c.what;
            EXPECT_EQ(t.Type, U(u"type")) << c.what;
            EXPECT_EQ(t.UpdateCalendar, 0) << c.what;
        }
    }
}

// The wrong list is tried once as the source and once as the target. Either way the merge must
// return before it treats strings as participants.
TEST(TwParticipantTest, MergeRefusesListsOfOtherElements) {
    TwParticipantList target = ListOf({{u"cal/a", 1, u""}});
    TwValueList texts(GetUStringType());
    MergeParticipantReplies(target, texts);
    MergeParticipantReplies(texts, target);
    EXPECT_EQ(target.At(0)->State, 1);
    EXPECT_EQ(texts.Count(), 0);
}

// The name is changed after the insert, so the holder keeps Ann only if it took a copy.
TEST(TwParticipantTest, InsertHoldsACopyAsTheFixedType) {
    TwParticipant p = Participant(u"Ann", u"cal/ann");
    TwValueHolder holder;
    InsertParticipant(holder, p);
    ASSERT_EQ(holder.GetType(), GetTwParticipantClass());
    p.Name = U(u"Changed");
    EXPECT_EQ(static_cast<const TwParticipant*>(holder.GetValue())->Name, U(u"Ann"));

    TwParticipantList participants;
    participants.Append(p);
    ExpectListInsert(InsertParticipantList, participants, GetTwParticipantClass());
}

// Runs over a base class, a class derived from it and a protocol class, as the list must be found
// from the TwObject address in each. A resource has no participants and answers 0.
TEST(TwParticipantTest, MemberOffsetsReachTheListMembers) {
    for (TwObjectClass* cls : {GetTwScheduleItemClass(), GetTwEventClass(), GetTwProtocolTaskClass()}) {
        TwObject::Ptr object = cls->GetDefaultObject()->Clone();
        auto& item = static_cast<TwScheduleItem&>(*object);
        // The cast to TwObject comes before the one to char*, so the offset is added to the
        // address it is counted from.
        char* base = reinterpret_cast<char*>(static_cast<TwObject*>(&item));
        EXPECT_EQ(base + GetParticipantsMemberOffset(cls), reinterpret_cast<char*>(&item.Participants));
    }
    EXPECT_EQ(GetParticipantsMemberOffset(GetTwResourceClass()), 0u);
}

}  // namespace
