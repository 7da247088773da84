// Chains: the last pushed answers first, an active chain activates what is
// pushed, Pop leaves the provider as it was, and forwarding dispatchers.
#include <gtest/gtest.h>

#include "client/frame/TwDispatchChain.h"
#include "client/frame/TwForwardingDispatcher.h"
#include "frame_test_support.h"

namespace {

using frame_test::FakeDispatcher;

// Builds chains from dispatchers on the stack and checks who answers a URL, how activation reaches
// the members, and where a request for a status update ends. A query returns the dispatcher that
// answers, so the tests compare addresses. Chains hold plain pointers and do not own what is
// pushed.
struct CountingOwner : TwStatusUpdateRequester {
    void RequestStatusUpdate() override { ++requests; }
    int requests = 0;
};

TEST(TwDispatchChainTest, LastPushedAnswersFirst) {
    FakeDispatcher low, high;
    low.Set(u".rox:a", true);
    low.Set(u".rox:b", true);
    high.Set(u".rox:a", true);
    TwDispatchChain chain;
    chain.Push(&low);
    chain.Push(&high);
    EXPECT_EQ(chain.QueryDispatch(TwDispatchRequest(u".rox:a")), &high);
    // Only low knows b, so the query passes over high and goes on down; c is known to neither and
    // gives null.
    EXPECT_EQ(chain.QueryDispatch(TwDispatchRequest(u".rox:b")), &low);
    EXPECT_EQ(chain.QueryDispatch(TwDispatchRequest(u".rox:c")), nullptr);

    // Chains nest.
    TwDispatchChain outer;
    outer.Push(&chain);
    // The answer is the dispatcher inside the nested chain, not the nested chain itself.
    EXPECT_EQ(outer.QueryDispatch(TwDispatchRequest(u".rox:b")), &low);

    chain.Remove(&high);
    EXPECT_EQ(chain.QueryDispatch(TwDispatchRequest(u".rox:a")), &low);
    EXPECT_EQ(chain.Pop(), &low);
    // Popping an empty chain is allowed and gives null.
    EXPECT_EQ(chain.Pop(), nullptr);
}

TEST(TwDispatchChainTest, PushOntoActiveChainActivatesAndPopDoesNotDeactivate) {
    FakeDispatcher first, second;
    TwDispatchChain chain;
    chain.Push(&first);
    EXPECT_FALSE(first.IsActive());
    chain.SetActive(true, true);
    EXPECT_TRUE(chain.IsActive());
    EXPECT_TRUE(first.IsActive());
    chain.Push(&second);
    EXPECT_TRUE(second.IsActive());
    EXPECT_EQ(chain.Pop(), &second);
    EXPECT_TRUE(second.IsActive());
    // The one change recorded is the activation by Push; Pop sent none.
    EXPECT_EQ(second.activeChanges.size(), 1u);

    chain.SetActive(false, false);  // a notice: the chain's flag stays
    EXPECT_TRUE(chain.IsActive());
    EXPECT_TRUE(first.IsActive());
    // The member is handed the notice, but its own active flag stays set too.
    EXPECT_EQ(first.activeChanges.back(), (std::pair<bool, bool>{false, false}));
}

TEST(TwDispatchChainTest, StatusUpdateGoesToTheOwner) {
    CountingOwner owner;
    TwDispatchChain chain(&owner);
    chain.RequestStatusUpdate();
    EXPECT_EQ(owner.requests, 1);
    TwDispatchChain orphan;
    orphan.RequestStatusUpdate();  // nobody to tell
}

TEST(TwDispatchChainTest, ForwardingDispatcherAnswersForItsProvider) {
    FakeDispatcher target;
    target.Set(u".rox:tw/day", true);
    TwForwardingDispatcher forward;
    EXPECT_EQ(forward.QueryDispatch(TwDispatchRequest(u".rox:tw/day")), nullptr);
    forward.SetProvider(&target);
    EXPECT_EQ(forward.QueryDispatch(TwDispatchRequest(u".rox:tw/day")), &target);
    // DispatchCommand runs the command on whoever answers and returns it; the plain queries before
    // it executed nothing, hence one execution.
    EXPECT_EQ(DispatchCommand(&forward, u".rox:tw/day"), &target);
    EXPECT_EQ(target.executed.size(), 1u);
}

}  // namespace
