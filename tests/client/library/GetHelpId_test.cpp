// The desktop's help-id lookup: an empty name never makes a session; other
// names are looked up in the session's map.
#include "client/library/GetHelpId.h"

#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

class GetHelpIdTest : public library_test::LibraryTest {};

TEST_F(GetHelpIdTest, AnEmptyNameIsNoIdAndMakesNoSession) {
    EXPECT_EQ(GetHelpId(""), 0);
    EXPECT_EQ(TwClientSession::GetIfExists(), nullptr);
}

TEST_F(GetHelpIdTest, NamesAreLookedUpInTheSessionsMap) {
    folder.Write("twhelp.hid", "a%3Fb 35968\n.rox:tw/close 36000\n");
    EXPECT_EQ(GetHelpId("a?b"), 35968);
    EXPECT_NE(TwClientSession::GetIfExists(), nullptr);
    EXPECT_EQ(GetHelpId(".rox:tw/close"), 36000);
    EXPECT_EQ(GetHelpId("unknown"), 0);
}

}  // namespace
