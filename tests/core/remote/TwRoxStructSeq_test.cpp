// Remote sequences of one struct type: default elements of that type, and
// copies only from a sequence of the same struct.
#include "core/remote/TwRoxStructSeq.h"

#include <gtest/gtest.h>

#include "core/remote/TwScheduleRoxTypes.h"
#include "core/values/TwPropertyValue.h"

namespace {

TEST(TwScheduleRoxTypesTest, StructSequencesMakeDefaultElementsAndCopyOnlyTheirOwnKind) {
    TwPropertyValueSeq values(3);
    EXPECT_EQ(values.ElementType(), GetTwPropertyValueRoxType());
    ASSERT_EQ(values.Length(), 3u);
    EXPECT_EQ(values.Element<TwPropertyValue>(2).handle, -1);

    TwPropertyValueSeq copy;
    EXPECT_TRUE(copy.Assign(values));
    EXPECT_EQ(copy.Length(), 3u);
    EXPECT_FALSE(copy.Assign(TwPropertyNameSeq(1)));
    EXPECT_EQ(copy.ElementType(), GetTwPropertyValueRoxType());
    EXPECT_EQ(copy.Length(), 3u);
}

}  // namespace
