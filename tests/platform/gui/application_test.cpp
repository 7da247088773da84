// User events, timers and the global lock across threads. Each test runs the
// GUI thread's loop until what it waits for has happened; workers never sleep.
#include <gtest/gtest.h>

#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/printer.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/text_engine.h"
#include "platform/gui/timer.h"
#include "platform/gui/window.h"
#include "platform/tools/diagnostics.h"
#include "tests/support/test_support.h"

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { gui::test::Enable(); }
};

TEST_F(ApplicationTest, EventsFromFourThreadsRunOnceEachInOrderOnTheGuiThread) {
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kPerThread = 50;
    std::vector<uint32_t> ran;  // GUI thread only
    bool offThread = false;
    const auto record = [&](uint32_t datum) {
        offThread |= !gui::Application::IsGuiThread();
        ran.push_back(datum);
    };

    const uint32_t removed = gui::Application::PostUserEvent([&](uint32_t) { ran.push_back(0xDEAD); });
    ASSERT_NE(removed, 0u);
    EXPECT_TRUE(gui::Application::RemoveUserEvent(removed));
    EXPECT_FALSE(gui::Application::RemoveUserEvent(removed));

    std::vector<std::thread> workers;
    for (uint32_t t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (uint32_t i = 0; i < kPerThread; ++i) {
                EXPECT_NE(gui::Application::PostUserEvent(record, t * 1000 + i), 0u);
            }
        });
    }
    gui::Application::RunUntil([&] { return ran.size() >= kThreads * kPerThread; });
    for (auto& w : workers) w.join();
    // Whatever was still queued has run once the marker posted last runs.
    bool drained = false;
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) { drained = true; }), 0u);
    gui::Application::RunUntil([&] { return drained; });

    EXPECT_FALSE(offThread);
    ASSERT_EQ(ran.size(), kThreads * kPerThread);
    std::vector<uint32_t> next(kThreads, 0);
    for (uint32_t datum : ran) {
        ASSERT_LT(datum / 1000, kThreads) << "the removed event ran";
        EXPECT_EQ(datum % 1000, next[datum / 1000]++) << "thread " << datum / 1000 << " out of order";
    }
}

TEST_F(ApplicationTest, TimerStartedFromAWorkerFiresOnceOnTheGuiThreadAndAStoppedOneNever) {
    gui::Timer fired;
    gui::Timer stopped;
    int firedCount = 0;
    int stoppedCount = 0;
    bool offThread = false;
    fired.SetHandler([&] {
        offThread |= !gui::Application::IsGuiThread();
        ++firedCount;
    });
    stopped.SetHandler([&] { ++stoppedCount; });
    std::thread worker([&] {
        stopped.Start();
        fired.Start();
        stopped.Stop();
    });
    worker.join();
    gui::Application::RunUntil([&] { return firedCount > 0; });
    bool drained = false;
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) { drained = true; }), 0u);
    gui::Application::RunUntil([&] { return drained; });

    EXPECT_EQ(firedCount, 1);
    EXPECT_FALSE(fired.IsActive());
    EXPECT_FALSE(offThread);
    EXPECT_EQ(stoppedCount, 0);
}

TEST_F(ApplicationTest, AStartedTimerFiredByTheTestHookFiresOnceAndAnIdleOneNot) {
    gui::Timer timer;
    timer.SetTimeout(60000);
    int count = 0;
    timer.SetHandler([&] { ++count; });
    EXPECT_FALSE(gui::test::FireTimer(timer));
    timer.Start();
    EXPECT_TRUE(gui::test::FireTimer(timer));
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(timer.IsActive());
    EXPECT_FALSE(gui::test::FireTimer(timer));
    EXPECT_EQ(count, 1);
}

TEST_F(ApplicationTest, NoEventRunsWhileAWorkerHoldsTheGlobalLock) {
    std::atomic<bool> ran{false};
    bool ranWhileHeld = true;
    bool lockHeldInHandler = false;
    const uint64_t waitsBefore = gui::test::GetGlobalLockWaits();
    std::thread worker([&] {
        osl::Mutex& lock = gui::Application::GetGlobalLock();
        lock.Acquire();
        EXPECT_NE(gui::Application::PostUserEvent([&](uint32_t) {
                      lockHeldInHandler = gui::Application::GetGlobalLock().IsHeldByCurrentThread();
                      ran = true;
                  }),
                  0u);
        // The GUI thread now blocks on the lock before dispatching.
        while (gui::test::GetGlobalLockWaits() == waitsBefore) std::this_thread::yield();
        ranWhileHeld = ran;
        lock.Release();
    });
    gui::Application::RunUntil([&] { return ran.load(); });
    worker.join();
    EXPECT_FALSE(ranWhileHeld);
    EXPECT_TRUE(lockHeldInHandler);
}

// A Qt thread of its own (as the sound loader's) delivers its events while
// the GUI thread holds the lock and waits for it.
TEST_F(ApplicationTest, AQtThreadDeliversItsEventsWhileTheGuiThreadWaitsForIt) {
    QThread thread;
    QObject inThread;
    inThread.moveToThread(&thread);
    thread.start();
    bool handled = false;
    std::atomic<bool> done{false};
    EXPECT_NE(gui::Application::PostUserEvent([&](uint32_t) {
                  QSemaphore delivered;
                  QMetaObject::invokeMethod(&inThread, [&] { delivered.release(); }, Qt::QueuedConnection);
                  // Bounded only so a fault fails rather than hangs.
                  handled = delivered.tryAcquire(1, 120000);
                  done = true;
              }),
              0u);
    gui::Application::RunUntil([&] { return done.load(); });
    thread.quit();
    thread.wait();
    EXPECT_TRUE(handled);
}

// The errors the layer reports while it lives.
class ErrorLog {
public:
    ErrorLog() {
        previous_ = tools::SetDiagnosticSink([this](tools::DiagnosticLevel level, std::string_view, std::string_view text) {
            std::lock_guard<std::mutex> hold(lock_);
            if (level == tools::DiagnosticLevel::kError) errors_.emplace_back(text);
        });
    }
    ~ErrorLog() { tools::SetDiagnosticSink(previous_); }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(lock_);
        return std::exchange(errors_, {});
    }

private:
    tools::DiagnosticSink previous_;
    std::mutex lock_;
    std::vector<std::string> errors_;  // guarded by lock_
};

// No window, text engine or printer starts the application: only the host's
// Start does, and what a worker uses before it is reported.
void CheckOnlyTheHostsStartMakesTheApplication() {
    ErrorLog log;
    std::thread worker([] {
        EXPECT_TRUE(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0).IsEmpty());
        gui::TextEngine engine;  // keeps its text, lays nothing out
        engine.SetText("kept");
        EXPECT_EQ(engine.GetText(), "kept");
        gui::Printer::GetShared().SetPaperFormat(gui::kPaperA5);  // plain settings
    });
    worker.join();
    EXPECT_FALSE(gui::Application::IsStarted());
    EXPECT_EQ(log.Take().size(), 3u) << "the window, the text engine and the printer";
    EXPECT_EQ(gui::Printer::GetShared().GetPaperFormat(), gui::kPaperA5);

    EXPECT_TRUE(gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0).IsEmpty()) << "no start yet";
    EXPECT_FALSE(gui::Application::IsStarted());
    EXPECT_EQ(log.Take().size(), 1u);

    gui::test::Enable();  // the test main's start
    ASSERT_TRUE(gui::Application::IsGuiThread());
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    EXPECT_FALSE(top.IsEmpty());
    top.Destroy();
    std::thread late([] {
        gui::Application::Start();
        EXPECT_FALSE(gui::Application::IsGuiThread());
    });
    late.join();
    EXPECT_TRUE(gui::Application::IsGuiThread());
    EXPECT_EQ(log.Take().size(), 1u) << "a start on another thread is reported";
}

// The application is made once per process, and the other cases of the
// program have made it already: these cases run in a new process of their
// own (threadsafe death tests run the program anew; the fast style would
// fork this one, application and all).
TEST(ApplicationStart, OnlyTheHostsStartMakesTheApplication) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CheckOnlyTheHostsStartMakesTheApplication();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A handler that throws ends its own work only: the loop runs on, the
// global lock is free again, and the reason reaches the user in a box.
TEST_F(ApplicationTest, AFailureAHandlerLetsEscapeIsShownAndTheLoopRunsOn) {
    (void)gui::test::TakeMessageBoxLog();
    test_support::DiagnosticRecorder diagnostics;
    ASSERT_NE(gui::Application::PostUserEvent([](uint32_t) { throw std::runtime_error("no connection"); }), 0u);
    bool after = false;
    ASSERT_NE(gui::Application::PostUserEvent([&after](uint32_t) { after = true; }), 0u);
    std::vector<gui::test::MessageBoxRecord> boxes;
    gui::Application::RunUntil([&] {
        for (auto& box : gui::test::TakeMessageBoxLog()) boxes.push_back(std::move(box));
        return after && !boxes.empty();
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("no connection"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].title, "Tidewell");
    EXPECT_TRUE(diagnostics.Holds("no connection"));
    std::thread other([] {
        osl::Mutex& lock = gui::Application::GetGlobalLock();
        EXPECT_TRUE(lock.TryAcquire());
        lock.Release();
    });
    other.join();
}

TEST(ApplicationStart, WithoutADisplayTheHostsStartRunsOffscreen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
            gui::Application::Start();
            gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
            std::exit(top.IsEmpty() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "no display");
}

// Switched on after a plain start, the hooks would leave dialogs waiting for
// a user: the process stops instead.
TEST(ApplicationStart, HooksAfterAPlainStartAreRefusedLoudly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            gui::Application::Start();
            gui::test::Enable();
        },
        "cannot be switched on");
}

}  // namespace
