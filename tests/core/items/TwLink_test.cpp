// Links: where item classes keep them.
#include "core/items/TwLink.h"

#include <gtest/gtest.h>

#include <utility>

#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwProtocolTask.h"
#include "core/items/TwScheduleItem.h"

namespace {

TEST(TwLinkTest, ItemLinksReachTheListMembers) {
    for (TwObjectClass* cls : {GetTwScheduleItemClass(), GetTwEventClass(), GetTwProtocolTaskClass()}) {
        TwObject::Ptr object = cls->GetDefaultObject()->Clone();
        auto& item = static_cast<TwScheduleItem&>(*object);
        // Read, the links are the defaults and make no extras of the item's own.
        const TwValueList* read = GetItemLinks(std::as_const(item));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Count(), 0);
        EXPECT_FALSE(item.HasExtras());
        TwValueList* links = GetItemLinks(item);
        EXPECT_EQ(links, static_cast<TwValueList*>(&item.EditExtra().Links));
        EXPECT_EQ(GetItemLinks(std::as_const(item)), links);
    }
    TwParticipant participant;
    EXPECT_EQ(GetItemLinks(participant), nullptr);
}

}  // namespace
