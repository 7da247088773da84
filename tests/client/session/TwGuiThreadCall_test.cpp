// Calls handed to the GUI thread: direct on the GUI thread, waited for from
// another thread, refused once the GUI loop has ended.
#include "client/session/TwGuiThreadCall.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/gui/application.h"
#include "platform/gui/test_hooks.h"
#include "tests/support/test_support.h"

namespace {

class RecordingCall final : public TwGuiThreadCall {
public:
    void Run() override {
        onGuiThread = gui::Application::IsGuiThread();
        ++runs;
    }
    bool onGuiThread = false;
    std::atomic<int> runs{0};
};

class TwGuiThreadCallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }
};

TEST_F(TwGuiThreadCallTest, OnTheGuiThreadTheCallRunsDirectly) {
    RecordingCall call;
    EXPECT_TRUE(CallOnGuiThread(call));
    EXPECT_EQ(call.runs, 1);
    EXPECT_TRUE(call.onGuiThread);
}

TEST_F(TwGuiThreadCallTest, AnotherThreadWaitsUntilTheGuiThreadRanTheCall) {
    RecordingCall call;
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread worker([&] {
        result = CallOnGuiThread(call);
        returned = true;
        gui::Application::Wake();
    });
    gui::Application::RunUntil([&] { return returned.load(); });
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(call.runs, 1);
    EXPECT_TRUE(call.onGuiThread);
    // The same call object serves again.
    std::thread again([&] { result = CallOnGuiThread(call); returned = true; gui::Application::Wake(); });
    returned = false;
    gui::Application::RunUntil([&] { return returned.load(); });
    again.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(call.runs, 2);
}

// Quitting is final for the process: the check runs in a new process of its
// own (a threadsafe death test runs the program anew), so the program's
// later cases still have their loop.
void CheckAfterTheLoopEndedACallReturnsFalseWithoutWaiting() {
    RecordingCall pending;
    bool pendingResult = true;
    test_support::Gate posting;
    std::thread early([&] {
        posting.Open();
        // Posted before the quit (then dropped) or refused after it: either
        // way it returns false and never runs.
        pendingResult = CallOnGuiThread(pending);
    });
    posting.Wait();
    gui::Application::Quit();
    early.join();
    EXPECT_FALSE(pendingResult);
    EXPECT_EQ(pending.runs, 0);

    RecordingCall late;
    bool lateResult = true;
    std::thread worker([&] { lateResult = CallOnGuiThread(late); });
    worker.join();
    EXPECT_FALSE(lateResult);
    EXPECT_EQ(late.runs, 0);
}

TEST_F(TwGuiThreadCallTest, AfterTheLoopEndedACallReturnsFalseWithoutWaiting) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CheckAfterTheLoopEndedACallReturnsFalseWithoutWaiting();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
