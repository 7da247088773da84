// Links: where item classes keep them.
#include "core/items/TwLink.h"

#include <gtest/gtest.h>

#include "core/items/TwEvent.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwProtocolTask.h"
#include "core/items/TwScheduleItem.h"

namespace {

TEST(TwLinkTest, MemberOffsetsReachTheListMembers) {
    for (TwObjectClass* cls : {GetTwScheduleItemClass(), GetTwEventClass(), GetTwProtocolTaskClass()}) {
        TwObject::Ptr object = cls->GetDefaultObject()->Clone();
        auto& item = static_cast<TwScheduleItem&>(*object);
        char* base = reinterpret_cast<char*>(static_cast<TwObject*>(&item));
        EXPECT_EQ(base + GetLinksMemberOffset(cls), reinterpret_cast<char*>(&item.Links));
    }
    EXPECT_EQ(GetLinksMemberOffset(GetTwParticipantClass()), 0u);
    EXPECT_EQ(GetLinksMemberOffset(nullptr), 0u);
}

}  // namespace
