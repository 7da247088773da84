// A new user's insert: it always carries both rights flags as collected,
// and the user it makes on a real twserver has no right and logs in with
// the password given.
#include "client/explorer/InsertNewUser.h"

#include <gtest/gtest.h>

#include <string>

#include "client/session/TwResourceRecords.h"
#include "core/values/TwPropertyLists.h"
#include "tests/client/explorer/explorer_server_support.h"

namespace {

using binding::UString;

// Checks the insert at two levels: first the property update that BuildNewUserInsert makes from a
// collected record, then the user that InsertNewUser leaves on a server. Flag serves the first
// level by finding a named value in the update and reading it as a bool, and it reports an absent
// value as a failure rather than as false.
bool Flag(const TwPropertySetUpdate& update, const char16_t* name, bool& out) {
    const TwValueHolder* value = FindPropertyValueByName(update.Values, UString(name));
    // The null test comes first, so a missing value is never dereferenced and out keeps what the
    // caller put there.
    return value != nullptr && ExtractBool(*value, out);
}

TEST(InsertNewUserTest, BothRightsFlagsAreAlwaysSent) {
    const struct {
        uint8_t admin, mayRemove;
    } cases[] = {{0, 0}, {1, 1}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.admin) + std::to_string(c.mayRemove));
        TwResource collected;
        collected.Uid = u"new-uid";
        collected.Name = u"Carol";
        collected.IsAdministrator = c.admin;
        collected.MayRemoveForeignItems = c.mayRemove;
        TwPropertySetUpdateList changes;
        BuildNewUserInsert(collected, changes);
        // An ASSERT, because the next line takes the first entry.
        ASSERT_EQ(changes.Count(), 1);
        const TwPropertySetUpdate& insert = *changes.At(0);
        EXPECT_EQ(insert.Type, 2);
        EXPECT_EQ(binding::Narrow(insert.Uid), "new-uid");
        // Each flag starts as the opposite of what is expected, so a read that succeeded without
        // writing its result would fail below: for admin = 0 it starts true and must become false.
        bool admin = !c.admin;
        bool mayRemove = !c.mayRemove;
        ASSERT_TRUE(Flag(insert, u"IsAdministrator", admin));
        ASSERT_TRUE(Flag(insert, u"MayRemoveForeignItems", mayRemove));
        EXPECT_EQ(admin, c.admin != 0);
        EXPECT_EQ(mayRemove, c.mayRemove != 0);
        // Values equal to the defaults stay out.
        EXPECT_EQ(FindPropertyValueByName(insert.Values, UString(u"DefaultAccessLevel")), nullptr);
        EXPECT_NE(FindPropertyValueByName(insert.Values, UString(u"Name")), nullptr);
    }
}

class InsertNewUserServerTest : public explorer_test::ServerTest {};

// Ann's view makes the insert and reads it back; then Carol's own login must lead to the same uid.
TEST_F(InsertNewUserServerTest, TheNewUserHasNoRightAndLogsIn) {
    const LocalDataViewRef ann = ViewAs("ann");
    ASSERT_NE(ann.object, nullptr);
    TwResource carol;
    // A fixed uid lets the test look the user up and recognise her after the login.
    carol.Uid = u"carol-uid";
    carol.Name = u"Carol";
    carol.Login = u"carol";
    carol.Password = u"carol-secret";
    carol.IsAdministrator = 0;
    carol.MayRemoveForeignItems = 0;
    InsertNewUser(*ann.object, carol);

    TwClientResource stored;
    ASSERT_TRUE(GetResourceByUid(*ann.object, UString(u"carol-uid"), stored));
    EXPECT_EQ(binding::Narrow(stored.Login), "carol");
    EXPECT_EQ(stored.IsAdministrator, 0);
    EXPECT_EQ(stored.MayRemoveForeignItems, 0);
    AddServer("carol");
    EXPECT_EQ(binding::Narrow(UidOf("carol")), "carol-uid");
}

}  // namespace
