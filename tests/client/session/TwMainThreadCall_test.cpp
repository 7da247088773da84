// Deferred calls on the GUI thread: replacement of a pending call, cancel,
// flush, and an owner destroyed by its own callback.
#include "client/session/TwMainThreadCall.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/test_hooks.h"
#include "platform/osl/mutex.h"

namespace {

class TwMainThreadCallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }

    // Runs the GUI thread's events until an event posted now has run, so
    // every user event posted before it has run too.
    static void Settle() {
        bool done = false;
        ASSERT_NE(gui::Application::PostUserEvent([&done](uint32_t) { done = true; }), 0u);
        gui::Application::RunUntil([&done] { return done; });
    }

    // Runs until a timer started now has fired, so a timer of timeout 0
    // started before has fired (or was stopped) too.
    static void SettleTimers() {
        bool done = false;
        TwMainThreadCall marker([&done](uint32_t) { done = true; });
        marker.Post(0, true);
        gui::Application::RunUntil([&done] { return done; });
    }

    std::vector<uint32_t> calls;
    TwMainThreadCall call{[this](uint32_t argument) { calls.push_back(argument); }};
};

TEST_F(TwMainThreadCallTest, TwoEarlyPostsGiveOneCallWithTheSecondArgument) {
    call.Post(1);
    call.Post(2);
    EXPECT_TRUE(call.IsPending());
    Settle();
    EXPECT_EQ(calls, std::vector<uint32_t>{2});
    EXPECT_FALSE(call.IsPending());
}

TEST_F(TwMainThreadCallTest, ASecondPostChangesTheWayOfDelivery) {
    call.Post(1, true);
    call.Post(2);  // the timer stops; the user event delivers
    Settle();
    SettleTimers();
    EXPECT_EQ(calls, std::vector<uint32_t>{2});
    call.Post(3);
    call.Post(4, true);  // the user event goes; the timer delivers
    Settle();
    SettleTimers();
    EXPECT_EQ(calls, (std::vector<uint32_t>{2, 4}));
}

TEST_F(TwMainThreadCallTest, PostsFromAnotherThreadGiveOneCall) {
    std::thread worker([this] {
        call.Post(7);
        call.Post(8);
    });
    worker.join();
    Settle();
    EXPECT_EQ(calls, std::vector<uint32_t>{8});
}

TEST_F(TwMainThreadCallTest, CancelRunsNothing) {
    call.Post(1);
    call.Cancel();
    call.Post(2, true);
    call.Cancel();
    EXPECT_FALSE(call.IsPending());
    Settle();
    SettleTimers();
    EXPECT_TRUE(calls.empty());
}

TEST_F(TwMainThreadCallTest, FlushRunsAtOnceAndOnlyOnce) {
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "timed" : "by user event");
        calls.clear();
        call.Post(5, timed);
        call.Flush();
        EXPECT_EQ(calls, std::vector<uint32_t>{5});
        Settle();
        SettleTimers();
        EXPECT_EQ(calls, std::vector<uint32_t>{5});
        call.Flush();  // nothing pending: nothing runs
        EXPECT_EQ(calls, std::vector<uint32_t>{5});
    }
}

TEST_F(TwMainThreadCallTest, APostWithoutCallbackDoesNothing) {
    TwMainThreadCall empty(nullptr);
    empty.Post(1);
    empty.Post(2, true);
    EXPECT_FALSE(empty.IsPending());
}

TEST_F(TwMainThreadCallTest, DestroyingTheCallDropsItsPendingCall) {
    bool ran = false;
    auto pending = std::make_unique<TwMainThreadCall>([&ran](uint32_t) { ran = true; });
    pending->Post(1);
    pending.reset();
    auto timed = std::make_unique<TwMainThreadCall>([&ran](uint32_t) { ran = true; });
    timed->Post(1, true);
    timed.reset();
    Settle();
    SettleTimers();
    EXPECT_FALSE(ran);
}

// An owner that embeds its call and is destroyed by the call's callback;
// the sanitizer catches any touch of the freed call afterwards.
struct SelfDestroyingOwner {
    explicit SelfDestroyingOwner(std::unique_ptr<SelfDestroyingOwner>& slot) : slot_(slot) {}
    std::unique_ptr<SelfDestroyingOwner>& slot_;
    std::vector<int> payload = std::vector<int>(64, 1);
    TwMainThreadCall call{[this](uint32_t) { slot_.reset(); }};
};

TEST_F(TwMainThreadCallTest, ACallbackMayDestroyItsOwner) {
    for (const bool timed : {false, true}) {
        SCOPED_TRACE(timed ? "timed" : "by user event");
        std::unique_ptr<SelfDestroyingOwner> owner;
        owner = std::make_unique<SelfDestroyingOwner>(owner);
        owner->call.Post(1, timed);
        gui::Application::RunUntil([&owner] { return owner == nullptr; });
        EXPECT_EQ(owner, nullptr);
    }
    std::unique_ptr<SelfDestroyingOwner> flushed;
    flushed = std::make_unique<SelfDestroyingOwner>(flushed);
    flushed->call.Post(1);
    flushed->call.Flush();
    EXPECT_EQ(flushed, nullptr);
}

// A handler opens a modal dialog that waits for a worker's result. The
// worker works under the global lock and posts its result: both go through
// while the dialog is up, the call runs inside the dialog's loop and ends
// it, so the handler returns (no wait for the dialog, no deadlock).
TEST_F(TwMainThreadCallTest, AWorkersPostRunsInsideAModalDialogThatWaitsForIt) {
    gui::Dialog dialog(gui::Window(), 0);
    bool ranInDialog = false;
    TwMainThreadCall result([&](uint32_t value) {
        ranInDialog = dialog.IsExecuting();
        dialog.End(static_cast<int16_t>(value));
    });
    std::thread worker;
    int16_t ended = 0;
    bool handled = false;
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) {
                  worker = std::thread([&result] {
                      uint32_t value = 0;
                      {
                          osl::Guard hold(gui::Application::GetGlobalLock());
                          value = 42;
                      }
                      result.Post(value);
                  });
                  gui::test::ScriptDialog({"!Wait"});
                  ended = dialog.Execute();
                  handled = true;
              }),
              0u);
    gui::Application::RunUntil([&handled] { return handled; });
    worker.join();
    EXPECT_TRUE(ranInDialog);
    EXPECT_EQ(ended, 42);
}

}  // namespace
