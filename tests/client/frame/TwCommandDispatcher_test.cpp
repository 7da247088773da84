// Status listeners: the state at registration, invalidation by URL and by
// pattern, removal, the final notices of a dying dispatcher, activation,
// and walks that survive listeners changing the list under them.
#include <gtest/gtest.h>

#include <memory>

#include "client/frame/TwCommandDispatcher.h"
#include "frame_test_support.h"

namespace {

using frame_test::FakeDispatcher;
using frame_test::RecordingListener;

TEST(TwCommandDispatcherTest, AddingSendsExactlyOneStateAtOnce) {
    RecordingListener listener;  // outlives the dispatcher's final notice
    FakeDispatcher dispatcher;
    // Set before registering, so that a disabled first state can only come from the dispatcher and
    // not from a default.
    dispatcher.Set(u".rox:tw/back", false);
    dispatcher.AddStatusListener(&listener, u".rox:tw/back");
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].url, ".rox:tw/back");
    EXPECT_FALSE(listener.heard[0].enabled);
    EXPECT_FALSE(listener.heard[0].released);
    // The base answers Enabled alone.
    TwCommandDispatcher* base = &dispatcher;
    TwCommandState state;
    // Starts as false so that the true below must have been written by the base. The qualified
    // call passes by the fake's own GetState.
    state.Enabled = false;
    base->TwCommandDispatcher::GetState(state);
    EXPECT_TRUE(state.Enabled);
    EXPECT_FALSE(state.Value.HasValue());
}

TEST(TwCommandDispatcherTest, InvalidateByUrlAndByPattern) {
    RecordingListener a, b;
    FakeDispatcher dispatcher;
    dispatcher.AddStatusListener(&a, u".rox:tw/back");
    dispatcher.AddStatusListener(&b, u".rox:tw/forward");
    dispatcher.AddStatusListener(&a, u".rox:Title");
    // Each registration has already sent a state; these are dropped so that the counts below cover
    // invalidation alone.
    a.heard.clear();
    b.heard.clear();

    dispatcher.Invalidate(u".rox:tw/nobody");
    EXPECT_TRUE(a.heard.empty());
    EXPECT_TRUE(b.heard.empty());

    // Changing the fake's state notifies nobody by itself; the listener hears it with the
    // Invalidate that follows, exactly once.
    dispatcher.Set(u".rox:tw/back", false);
    dispatcher.Invalidate(u".rox:tw/back");
    ASSERT_EQ(a.heard.size(), 1u);
    EXPECT_FALSE(a.heard[0].enabled);
    EXPECT_TRUE(b.heard.empty());

    a.heard.clear();
    dispatcher.Invalidate(u"*");
    ASSERT_EQ(a.heard.size(), 2u);  // last registered first
    EXPECT_EQ(a.heard[0].url, ".rox:Title");
    EXPECT_EQ(a.heard[1].url, ".rox:tw/back");
    ASSERT_EQ(b.heard.size(), 1u);

    a.heard.clear();
    b.heard.clear();
    dispatcher.Invalidate(u".rox:tw/*");
    // One each: a has only its back entry under this pattern, b its forward entry.
    EXPECT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(b.heard.size(), 1u);
}

TEST(TwCommandDispatcherTest, OneRemovalTakesBothEntriesAndEmptyUrlTakesAll) {
    RecordingListener listener, other;
    FakeDispatcher dispatcher;
    dispatcher.AddStatusListener(&listener, u".rox:tw/back");
    dispatcher.AddStatusListener(&listener, u".rox:tw/back");
    dispatcher.AddStatusListener(&other, u".rox:tw/back");
    listener.heard.clear();
    dispatcher.Invalidate(u".rox:tw/back");
    // Registering the same pair twice keeps two entries, so one invalidation is heard twice.
    EXPECT_EQ(listener.heard.size(), 2u);

    // Matches on listener and URL together; the other listener's entry for the same URL must stay.
    dispatcher.RemoveStatusListener(&listener, u".rox:tw/back");
    listener.heard.clear();
    other.heard.clear();
    dispatcher.Invalidate(u"*");
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(other.heard.size(), 1u);

    dispatcher.AddStatusListener(&listener, u".rox:a");
    dispatcher.AddStatusListener(&listener, u".rox:b");
    // The two entries have different URLs, so only the empty URL can take both in one call.
    dispatcher.RemoveStatusListener(&listener, u"");
    listener.heard.clear();
    dispatcher.Invalidate(u"*");
    EXPECT_TRUE(listener.heard.empty());
}

TEST(TwCommandDispatcherTest, DestructionSendsReleasedLastFirst) {
    RecordingListener listener;
    {
        FakeDispatcher dispatcher;
        // Both states differ from a plain enabled one, so the checks at the end can tell a fresh
        // final state from the last one sent.
        dispatcher.Set(u".rox:a", false);
        dispatcher.SetChecked(u".rox:b", true);
        dispatcher.AddStatusListener(&listener, u".rox:a");
        dispatcher.AddStatusListener(&listener, u".rox:b");
        listener.heard.clear();
    }
    // Declared outside the block, the listener is still alive when the dispatcher's destructor
    // tells it.
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[0].url, ".rox:b");
    EXPECT_EQ(listener.heard[1].url, ".rox:a");
    // The final notice doesn't repeat the old state: ".rox:a" was disabled and ".rox:b" carried a
    // value, yet both arrive enabled and without one.
    for (const auto& h : listener.heard) {
        EXPECT_TRUE(h.enabled);
        EXPECT_TRUE(h.released);
        EXPECT_FALSE(h.hasValue);
    }
}

TEST(TwCommandDispatcherTest, ListenersChangingTheListMidWalk) {
    RecordingListener self, removed, kept;
    auto dispatcher = std::make_unique<FakeDispatcher>();
    // self removes itself and the next entry to be told when it hears a change.
    dispatcher->AddStatusListener(&removed, u".rox:x");
    dispatcher->AddStatusListener(&kept, u".rox:y");
    // Registered last and so told first: the walk runs self, kept, removed. That leaves the entry
    // of removed still ahead when self takes it out.
    dispatcher->AddStatusListener(&self, u".rox:x");
    // Set only after registering; otherwise the state sent at registration would already trigger
    // the removals.
    self.onStatus = [&](const TwCommandState&) {
        dispatcher->RemoveStatusListener(&self, u"");
        dispatcher->RemoveStatusListener(&removed, u"");
    };
    removed.heard.clear();
    kept.heard.clear();
    dispatcher->Invalidate(u"*");
    // One state from registering and one from the walk, as this log was not cleared.
    EXPECT_EQ(self.heard.size(), 2u);
    EXPECT_TRUE(removed.heard.empty());
    // The entry between the two removed ones must be neither skipped nor told twice.
    EXPECT_EQ(kept.heard.size(), 1u);

    // A listener that removes itself while hearing the final notice.
    FakeDispatcher* dying = dispatcher.get();
    // Goes through the raw pointer because unique_ptr::reset empties the smart pointer before it
    // deletes the object; inside the destructor, dispatcher is already null.
    kept.onStatus = [&](const TwCommandState&) { dying->RemoveStatusListener(&kept, u""); };
    kept.heard.clear();
    dispatcher.reset();
    ASSERT_EQ(kept.heard.size(), 1u);
    EXPECT_TRUE(kept.heard[0].released);
}

TEST(TwCommandDispatcherTest, ActivationForcedStoresUnforcedOnlyNotifies) {
    FakeDispatcher dispatcher;
    dispatcher.SetActive(true, true);
    // The state is already stored, so the second forced call is no change and adds no notice.
    dispatcher.SetActive(true, true);
    ASSERT_EQ(dispatcher.activeChanges.size(), 1u);
    EXPECT_TRUE(dispatcher.IsActive());

    FakeDispatcher idle;
    // Without force nothing is stored, so the second call looks like a change again and notifies
    // too. That is why two notices stand beside an inactive state.
    idle.SetActive(true, false);
    idle.SetActive(true, false);
    EXPECT_EQ(idle.activeChanges.size(), 2u);
    EXPECT_FALSE(idle.IsActive());
}

TEST(TwCommandDispatcherTest, DispatchCommandExecutesOnTheAnsweringDispatcher) {
    FakeDispatcher dispatcher;
    dispatcher.Set(u".rox:tw/back", true);
    EXPECT_EQ(DispatchCommand(&dispatcher, u".rox:tw/back"), &dispatcher);
    // An unanswered command returns null and executes nothing, as the list of executed commands
    // below confirms.
    EXPECT_EQ(DispatchCommand(&dispatcher, u".rox:tw/none"), nullptr);
    EXPECT_EQ(DispatchCommand(nullptr, u".rox:tw/back"), nullptr);
    TwDispatchRequest request(u".rox:tw/back");
    EXPECT_EQ(request.SearchFlags, 3u);
    EXPECT_TRUE(request.Target.IsEmpty());
    // The request decides who answers, while the last argument is what gets executed. This lets a
    // URL with arguments go to whoever serves the plain command.
    EXPECT_EQ(DispatchRequest(&dispatcher, request, u".rox:tw/back?x=1"), &dispatcher);
    EXPECT_EQ(dispatcher.executed, (std::vector<std::string>{".rox:tw/back", ".rox:tw/back?x=1"}));
    EXPECT_TRUE(IsCommand(u".rox:tw/back", u".rox:tw/back"));
    // Extra characters after the command make it a different one.
    EXPECT_FALSE(IsCommand(u".rox:tw/back2", u".rox:tw/back"));
}

}  // namespace
