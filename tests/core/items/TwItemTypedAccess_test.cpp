// Typed access for the item classes' values: participants, lists of
// participants, rules and reminders, and the member offsets of the list
// properties.
#include <gtest/gtest.h>

#include "core/items/TwItemParts.h"
#include "core/items/TwStoredClasses.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwTypedAccess.h"
#include "items_test_support.h"

using namespace items_test;

namespace {

// Moves item values through a TwValueHolder with the typed insert and extract functions, and
// checks that the member offsets lead to an item's lists. An insert must leave the holder with its
// own copy under the fixed type, whatever happens to the source later. A list of another element
// type must be refused, with holder and target unchanged.
TEST(TwItemTypedAccessTest, InsertHoldsACopyAsTheFixedType) {
    TwParticipant p = Participant(u"Ann", u"cal/ann");
    TwValueHolder holder;
    InsertParticipant(holder, p);
    ASSERT_EQ(holder.GetType(), GetTwParticipantClass());
    p.Name = U(u"Changed");
    EXPECT_EQ(static_cast<const TwParticipant*>(holder.GetValue())->Name, U(u"Ann"));

    TwParticipantList participants;
    participants.Append(p);
    TwRecurrencyList rules;
    rules.Append()->Type = 2;
    TwReminderList reminders;
    reminders.Append()->Offset = -900;
    // Function pointers let the three list kinds run through the same checks.
    struct Case {
        void (*insert)(TwValueHolder&, const TwValueList&);
        const TwValueList* list;
        TwObjectClass* (*element)();
    };
    const Case cases[] = {
        {InsertParticipantList, &participants, GetTwParticipantClass},
        {InsertRecurrencyList, &rules, GetTwRecurrencyClass},
        {InsertReminderList, &reminders, GetTwReminderClass},
    };
    for (const Case& c : cases) {
        TwValueHolder h;
        c.insert(h, *c.list);
        // Types are compared by address, so GetSequenceType has to give the same type object for
        // the same element class.
        ASSERT_EQ(h.GetType(), GetSequenceType(c.element())) << Narrow(c.element()->GetName());
        EXPECT_TRUE(static_cast<const TwValueList*>(h.GetValue())->Equals(*c.list));
        // Equal content at another address shows that the list was copied.
        EXPECT_NE(h.GetValue(), c.list);

        // A list of another element type is refused and the holder kept.
        TwValueHolder kept;
        // Gives the holder a known content, so a refused insert shows as the type still being
        // UInt16.
        InsertUInt16(kept, 7);
        const TwValueList texts(GetUStringType());
        c.insert(kept, texts);
        EXPECT_EQ(kept.GetType(), GetUInt16Type()) << Narrow(c.element()->GetName());
    }
}

TEST(TwItemTypedAccessTest, ExtractReminderListTakesOnlyTheExactType) {
    TwReminderList reminders;
    reminders.Append()->Offset = -600;
    reminders.Append()->Type = TwReminderType::kMail;
    TwValueHolder holder;
    InsertReminderList(holder, reminders);

    TwReminderList out;
    // One entry is there beforehand, so the extract must replace the content: appending would
    // leave three entries and not two.
    out.Append();
    ASSERT_TRUE(ExtractReminderList(holder, out));
    EXPECT_TRUE(out.Equals(reminders));

    // Another type of holder, or an out list of other elements: nothing moves.
    TwValueHolder other;
    TwRecurrencyList rules;
    InsertRecurrencyList(other, rules);
    EXPECT_FALSE(ExtractReminderList(other, out));
    // These are the two entries of the first extract, which the refused one has not touched.
    EXPECT_EQ(out.Count(), 2);
    TwValueList texts(GetUStringType());
    EXPECT_FALSE(ExtractReminderList(holder, texts));
    EXPECT_EQ(texts.Count(), 0);
    TwValueHolder empty;
    EXPECT_FALSE(ExtractReminderList(empty, out));
}

TEST(TwItemTypedAccessTest, MemberOffsetsReachTheListMembers) {
    for (TwObjectClass* cls : {GetTwScheduleItemClass(), GetTwEventClass(), GetTwProtocolTaskClass()}) {
        TwObject::Ptr object = cls->GetDefaultObject()->Clone();
        auto& item = static_cast<TwScheduleItem&>(*object);
        // Offsets count from the TwObject part of the item, so the base is taken after the cast to
        // TwObject.
        char* base = reinterpret_cast<char*>(static_cast<TwObject*>(&item));
        EXPECT_EQ(base + GetParticipantsMemberOffset(cls), reinterpret_cast<char*>(&item.Participants));
        EXPECT_EQ(base + GetLinksMemberOffset(cls), reinterpret_cast<char*>(&item.Links));
    }
    // Zero is the answer for a class without such a member, and for a null class too.
    EXPECT_EQ(GetParticipantsMemberOffset(GetTwResourceClass()), 0u);
    EXPECT_EQ(GetLinksMemberOffset(GetTwParticipantClass()), 0u);
    EXPECT_EQ(GetLinksMemberOffset(nullptr), 0u);
}

}  // namespace
