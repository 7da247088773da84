/*
 * Checks how named records get and keep their identity. Construction makes a fresh Uid, while
 * Assign and reading from a stream replace it with the source's. Combo view options are the
 * exception: their Uid and Name are copied by Assign but take no part in streaming or Equals.
 */
#include "client/options/TwNamedOptions.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/options/TwComboViewOptions.h"
#include "options_test_support.h"

namespace {

using binding::UString;

TEST(TwNamedOptions, EachConstructionMakesANewUid) {
    TwNamedOptions first, second;
    EXPECT_FALSE(first.Uid.IsEmpty());
    EXPECT_NE(first.Uid, second.Uid);
    // Nothing but the Uid was seen to differ, and that is enough to make two named records
    // unequal.
    EXPECT_FALSE(first.Equals(second));
    EXPECT_EQ(first.Modifiable, 1);
    EXPECT_TRUE(first.Name.IsEmpty());

    // A copy is the same named record, not a new one.
    GetTwNamedOptionsClass()->Assign(&first, &second);
    EXPECT_EQ(second.Uid, first.Uid);
    EXPECT_TRUE(second.Equals(first));
}

TEST(TwNamedOptions, ARecordReadFromAStreamTakesTheStoredUid) {
    TwNamedOptions stored;
    stored.Name = UString(u"Mine");
    TwNamedOptions read;
    optionstest::ReadRecord(read, optionstest::WriteRecord(stored));
    EXPECT_EQ(read.Uid, stored.Uid);
    EXPECT_EQ(read.Name, UString(u"Mine"));
}

TEST(TwComboViewOptions, TheNamedPartIsCopiedButNeverStreamedOrCompared) {
    TwComboViewOptions stored, read;
    EXPECT_NE(stored.Uid, read.Uid);
    // Two fresh records are equal: their class holds no Uid.
    EXPECT_TRUE(stored.Equals(read));
    EXPECT_EQ(stored.Visibility, 7);
    EXPECT_EQ(stored.WhichEventView, 0);
    EXPECT_EQ(stored.AddressbookHeight, 100);
    EXPECT_EQ(stored.ItemSearchHeight, 150);

    stored.Name = UString(u"Stored");
    stored.WhichEventView = 4;
    // Saved before reading, to show that the stream leaves the reader's own Uid in place while
    // WhichEventView is replaced.
    const UString ownUid = read.Uid;
    optionstest::ReadRecord(read, optionstest::WriteRecord(stored));
    EXPECT_EQ(read.WhichEventView, 4);
    EXPECT_EQ(read.Uid, ownUid);
    EXPECT_TRUE(read.Name.IsEmpty());

    GetTwComboViewOptionsClass()->Assign(&stored, &read);
    EXPECT_EQ(read.Uid, stored.Uid);
    EXPECT_EQ(read.Name, UString(u"Stored"));
}

}  // namespace
