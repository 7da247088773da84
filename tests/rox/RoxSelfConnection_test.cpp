/*
 * Checks how a self connection translates word numbers: ImportWord turns a peer's number into a
 * local one, ExportWord turns it back, and Bind fixes a pair by hand. Each test has an environment
 * of its own, so no alias carries over to the next.
 */
#include "rox/RoxSelfConnection.h"

#include "rox/ORoxSystemException.h"
#include "rox/RoxEnvironment.h"
#include "rox/RoxLimits.h"

#include <gtest/gtest.h>

namespace {

class RoxSelfConnectionTest : public ::testing::Test {
protected:
    // The limit is static and would outlast the test that lowers it to 2.
    void TearDown() override { RoxLimits::SetAliases(RoxLimits::kDefaultAliases); }

    RoxEnvironment environment_{0};
    // Needs environment_ declared above it, since members are initialised in that order.
    RoxSelfConnection& self_ = *environment_.RegisterSelfAsServer();
};

TEST_F(RoxSelfConnectionTest, ANewPeerWordGetsOneLocalAlias) {
    const uint32_t local = self_.ImportWord(77);
    EXPECT_GT(local, 1u);
    EXPECT_EQ(self_.ImportWord(77), local);
    EXPECT_EQ(self_.ExportWord(local), 77u);
    EXPECT_NE(self_.ImportWord(78), local);
}

TEST_F(RoxSelfConnectionTest, ZeroAndUnboundWords) {
    EXPECT_EQ(self_.ImportWord(0), 0u);
    EXPECT_EQ(self_.ExportWord(12345), 0u);
    EXPECT_EQ(self_.ExportWord(1), 0u);
}

TEST_F(RoxSelfConnectionTest, TheBoundPeerNumberStandsForOwnWord) {
    self_.Bind(900, 1);
    EXPECT_EQ(self_.ExportWord(1), 900u);
    EXPECT_EQ(self_.ImportWord(900), 1u);
}

TEST_F(RoxSelfConnectionTest, APeerThatNamesTooManyWordsIsRefused) {
    RoxLimits::SetAliases(2);
    self_.Bind(900, 1);  // a binding is no alias
    // With a limit of 2, words 10 and 11 use up the aliases and 12 is the first refused.
    const uint32_t first = self_.ImportWord(10);
    (void)self_.ImportWord(11);
    EXPECT_THROW(self_.ImportWord(12), ORoxSystemException);
    EXPECT_EQ(self_.ImportWord(10), first);  // known words still translate
    EXPECT_EQ(self_.ImportWord(900), 1u);
}

TEST_F(RoxSelfConnectionTest, WithoutAStreamThereIsNoHostAndNothingIsOpen) {
    EXPECT_EQ(self_.GetLocalHostName(), nullptr);
    EXPECT_FALSE(self_.IsOpen());
    EXPECT_EQ(self_.DispatchOne(false), 0);
    EXPECT_EQ(self_.IsRequestPending(), 0);
}

}  // namespace
