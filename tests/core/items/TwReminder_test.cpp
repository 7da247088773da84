// Reminders: typed access for holders of reminder lists.
#include "core/items/TwReminder.h"

#include <gtest/gtest.h>

#include "core/items/TwRecurrency.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "list_insert_test_support.h"

using namespace items_test;

namespace {

// The offset is negative, so the inserted list must carry a signed value across unchanged.
TEST(TwReminderTest, InsertHoldsACopyAsTheFixedType) {
    TwReminderList reminders;
    reminders.Append()->Offset = -900;
    ExpectListInsert(InsertReminderList, reminders, GetTwReminderClass());
}

// Extraction has two conditions: the holder must hold a reminder list, and the out list must take
// reminders. The failing calls below break one condition at a time.
TEST(TwReminderTest, ExtractReminderListTakesOnlyTheExactType) {
    TwReminderList reminders;
    reminders.Append()->Offset = -600;
    reminders.Append()->Type = TwReminderType::kMail;
    TwValueHolder holder;
    InsertReminderList(holder, reminders);

    TwReminderList out;
    // The out list starts with one element, so Equals also proves replacement: appending would
    // leave three reminders, not two.
    out.Append();
    ASSERT_TRUE(ExtractReminderList(holder, out));
    EXPECT_TRUE(out.Equals(reminders));

    // Another type of holder, or an out list of other elements: nothing moves.
    TwValueHolder other;
    TwRecurrencyList rules;
    InsertRecurrencyList(other, rules);
    // The out list still holds the two reminders from the successful call, so a count of 2 shows
    // that a refused call does not clear its target.
    EXPECT_FALSE(ExtractReminderList(other, out));
    EXPECT_EQ(out.Count(), 2);
    TwValueList texts(GetUStringType());
    EXPECT_FALSE(ExtractReminderList(holder, texts));
    EXPECT_EQ(texts.Count(), 0);
    TwValueHolder empty;
    EXPECT_FALSE(ExtractReminderList(empty, out));
}

}  // namespace
