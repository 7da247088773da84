// Modal dialogs and message boxes under the test hooks: scripts run inside
// the modal loop, nothing waits for a user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/dialog.h"
#include "platform/gui/message_box.h"
#include "platform/gui/screen_point.h"
#include "platform/gui/test_hooks.h"
#include "platform/osl/mutex.h"

namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        dialog_.emplace(gui::Window(), 0);
        dialog_->GetWindow().SetText("Meeting");
        title_ = gui::Window::Create(gui::WindowKind::kEdit, dialog_->GetWindow(), 0);
        title_.SetName("title");
        gui::Window::Create(gui::WindowKind::kFixedText, dialog_->GetWindow(), 0).SetText("Title:");
        gui::Window::Create(gui::WindowKind::kOkButton, dialog_->GetWindow(), gui::kStyleDefaultButton);
        gui::Window::Create(gui::WindowKind::kCancelButton, dialog_->GetWindow(), 0);
        gui::test::TakeDialogLog();
    }

    std::optional<gui::Dialog> dialog_;
    gui::Window title_;
};

TEST_F(DialogTest, ScriptedOkSetsTheControlAndReturnsOne) {
    gui::test::ScriptDialog({"title=Budget review", "!Ok"});
    EXPECT_EQ(dialog_->Execute(), 1);
    EXPECT_EQ(title_.GetText(), "Budget review");
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Meeting");
    EXPECT_EQ(log[0].outcome, "ended 1");
}

TEST_F(DialogTest, ScriptedCancelReturnsZero) {
    gui::test::ScriptDialog({"!Cancel"});
    EXPECT_EQ(dialog_->Execute(), 0);
    EXPECT_EQ(gui::test::GetUnusedScripts(), 0u);
}

TEST_F(DialogTest, UnscriptedDialogEndsAtOnceWithZeroAndIsLogged) {
    EXPECT_EQ(dialog_->Execute(), 0);
    const auto log = gui::test::TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].title, "Meeting");
    EXPECT_EQ(log[0].outcome, "unscripted");
}

// Only the person's answer counts as one: a loop that ends otherwise leaves
// the dialog unanswered, with its reason, so no caller reads its 0 as Cancel.
TEST_F(DialogTest, OnlyAnAnswerEndsTheDialogAnswered) {
    const struct {
        const char* what;
        std::optional<std::vector<std::string>> steps;  // none: unscripted
        int16_t result;
        const char* reason;  // empty: answered
        const char* outcome;
    } kCases[] = {
        {"ok", std::vector<std::string>{"!Ok"}, 1, "", "ended 1"},
        {"cancel", std::vector<std::string>{"!Cancel"}, 0, "", "ended 0"},
        {"taken away", std::vector<std::string>{"!Hide"}, 0, "it was closed before it was answered", "unanswered"},
        {"unscripted", std::nullopt, 0, "no answer was scripted for it", "unscripted"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.steps) gui::test::ScriptDialog(*c.steps);
        EXPECT_EQ(dialog_->Execute(), c.result);
        EXPECT_EQ(dialog_->WasAnswered(), *c.reason == '\0');
        EXPECT_EQ(dialog_->GetUnansweredReason(), c.reason);
        const auto log = gui::test::TakeDialogLog();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].outcome, c.outcome);
    }
}

// A dialog given its size only opens centred over its owner, without one
// over the program's window, or on the screen when none is shown: boxes of
// several programs on one display without a window manager stacked in its
// corner, or in its middle, where one took the clicks and keys meant for
// another.
TEST_F(DialogTest, ADialogGivenItsSizeOnlyOpensCentredOverItsOwner) {
    gui::Window owner = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    owner.SetPosSize(220, 160, 400, 300);
    const gui::Size screen = gui::GetScreenSize();
    const struct {
        const char* what;
        gui::Window parent;
        bool ownerShown;
        gui::Point centre;
    } kCases[] = {
        {"over its owner", owner, true, {420, 310}},
        {"over the program's window", gui::Window(), true, {420, 310}},
        {"on the screen", gui::Window(), false, {screen.width / 2, screen.height / 2}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        owner.Show(c.ownerShown);
        gui::Dialog box(c.parent, 0);
        box.GetWindow().SetPosSize(0, 0, 200, 100, gui::kPosSizeSize);
        ASSERT_TRUE(box.Show([](int16_t) {}));
        const gui::Point at = box.GetWindow().GetPos();
        const gui::Size size = box.GetWindow().GetSize();
        // Within a frame's width of the centre.
        EXPECT_NEAR(at.x + size.width / 2, c.centre.x, 12) << at.x << "," << at.y;
        EXPECT_NEAR(at.y + size.height / 2, c.centre.y, 40) << at.x << "," << at.y;
        box.End(0);
    }
    owner.Destroy();
}

// A message box without an owner ("No further event matches the search.",
// posted from a view) opens over the program's window too, not across its
// corner from the screen's middle.
TEST_F(DialogTest, AMessageBoxWithoutAnOwnerOpensOverTheProgramsWindow) {
    gui::Window owner = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    owner.SetPosSize(220, 160, 400, 300);
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "a window shown" : "none shown");
        owner.Show(shown);
        gui::MessageBox box(gui::Window(), gui::kMessageOk | gui::kMessageInfo, "No further event matches the search.");
        (void)box.Execute();
        const std::vector<gui::test::MessageBoxRecord> log = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        const gui::Rect& r = log[0].placed;
        if (!shown) {
            EXPECT_TRUE(r.IsEmpty());
            continue;
        }
        ASSERT_FALSE(r.IsEmpty());
        EXPECT_NEAR((r.left + r.right) / 2, 420, 12) << r.left << "," << r.top;
        EXPECT_NEAR((r.top + r.bottom) / 2, 310, 40) << r.left << "," << r.top;
    }
    owner.Destroy();
}

// A box with a long text over a small window: placed at the size it is
// shown at (its text wrapped), over the window's middle, and whole on the
// screen where the window stands at an edge.
TEST_F(DialogTest, AMessageBoxOverAWindowAtTheScreensEdgeLiesWhole) {
    const gui::Size screen = gui::GetScreenSize();
    const std::string text =
        "The changes to this item could not be saved: the server cannot be reached. They are kept in the form "
        "and saved once the server answers again; closing the form now loses them.";
    const struct {
        const char* what;
        gui::Point at;
        bool centred;
    } kCases[] = {
        {"in the middle", {screen.width / 2 - 150, screen.height / 2 - 100}, true},
        {"at the left", {0, 0}, false},
        {"at the right", {screen.width - 300, 0}, false},
        {"at the bottom", {screen.width / 2 - 150, screen.height - 200}, false},
        {"past the bottom right", {screen.width - 120, screen.height - 90}, false},
        {"past the top left", {-200, -150}, false},
    };
    gui::Window owner = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        owner.SetPosSize(c.at.x, c.at.y, 300, 200);
        owner.Show(true);
        (void)gui::MessageBox(gui::Window(), gui::kMessageOk | gui::kMessageError, text).Execute();
        const std::vector<gui::test::MessageBoxRecord> log = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(log.size(), 1u);
        const gui::Rect& r = log[0].placed;
        ASSERT_FALSE(r.IsEmpty());
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, screen.width - 1) << r.left << ".." << r.right;
        EXPECT_LE(r.bottom, screen.height - 1) << r.top << ".." << r.bottom;
        if (c.centred) {
            EXPECT_NEAR((r.left + r.right) / 2, c.at.x + 150, 12) << r.left << ".." << r.right;
            EXPECT_NEAR((r.top + r.bottom) / 2, c.at.y + 100, 40) << r.top << ".." << r.bottom;
        }
    }
    owner.Destroy();
}

TEST_F(DialogTest, ScriptThatLeavesTheDialogOpenOrNamesNoControlFails) {
    const struct {
        std::vector<std::string> steps;
        const char* outcome;
    } kCases[] = {
        {{"title=x"}, "left open"},
        {{"missing=x", "!Ok"}, "no control named 'missing'"},
        {{"garbled"}, "malformed step 'garbled'"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.outcome);
        gui::test::ScriptDialog(c.steps);
        EXPECT_EQ(dialog_->Execute(), 0);
        const auto log = gui::test::TakeDialogLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].outcome, c.outcome);
        EXPECT_EQ(log[1].outcome, "ended 0");
    }
}

TEST_F(DialogTest, MessageBoxesAreLoggedWithTheirResourceIdAndAnswerAsScripted) {
    gui::test::TakeMessageBoxLog();
    gui::test::AnswerMessageBox(gui::kAnswerNo);
    EXPECT_EQ(gui::MessageBox(dialog_->GetWindow(), gui::kMessageYesNo | gui::kMessageQuestion, "Delete it?", 1207)
                  .Execute(),
              gui::kAnswerNo);
    EXPECT_EQ(gui::MessageBox(gui::Window(), gui::kMessageOkCancel, "Saved").Execute(), gui::kAnswerOk);
    const auto log = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].resId, 1207);
    EXPECT_EQ(log[0].text, "Delete it?");
    EXPECT_EQ(log[0].style, gui::kMessageYesNo | gui::kMessageQuestion);
    EXPECT_EQ(log[1].resId, 0);
}

TEST_F(DialogTest, BeepsAreCounted) {
    const uint32_t before = gui::test::GetBeepCount();
    gui::Application::Beep();
    gui::Application::Beep();
    EXPECT_EQ(gui::test::GetBeepCount(), before + 2);
}

// A dialog opened from a handler runs its loop inside that handler's hold
// on the global lock; the loop lets it go while it waits, so a worker takes
// the lock while the dialog is up, and every event the loop delivers (the
// worker's post among them) still runs under the lock.
TEST_F(DialogTest, AModalLoopLetsTheGlobalLockGoBetweenEvents) {
    osl::Mutex& lock = gui::Application::GetGlobalLock();
    std::atomic<bool> tookLock{false};
    bool dialogWasUp = false;
    bool heldInPost = false;
    bool heldAfter = false;
    int16_t result = 0;
    bool done = false;
    std::thread worker;
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) {
                  worker = std::thread([&] {
                      {
                          osl::Guard hold(lock);  // waited for the dialog to close before
                          tookLock = true;
                      }
                      (void)gui::Application::PostUserEvent([&](uint32_t) {
                          dialogWasUp = dialog_->IsExecuting();
                          heldInPost = lock.IsHeldByCurrentThread();
                          dialog_->End(5);
                      });
                  });
                  gui::test::ScriptDialog({"title=Waiting", "!Wait"});
                  result = dialog_->Execute();
                  heldAfter = lock.IsHeldByCurrentThread();
                  done = true;
              }),
              0u);
    gui::Application::RunUntil([&] { return done; });
    worker.join();
    EXPECT_TRUE(tookLock);
    EXPECT_TRUE(dialogWasUp);
    EXPECT_TRUE(heldInPost);
    EXPECT_TRUE(heldAfter) << "the handler's hold is back after the loop";
    EXPECT_EQ(result, 5);
    EXPECT_EQ(title_.GetText(), "Waiting");
}

}  // namespace

namespace {

TEST_F(DialogTest, AShownDialogIsListedAndTellsItsEndLater) {
    std::optional<int16_t> ended;
    ASSERT_TRUE(dialog_->Show([&](int16_t result) { ended = result; }));
    EXPECT_FALSE(dialog_->Show([](int16_t) {}));
    ASSERT_EQ(gui::test::GetOpenDialogs().size(), 1u);
    EXPECT_FALSE(gui::test::PressByName(gui::test::GetOpenDialogs()[0], "no such button"));
    dialog_->End(3);
    EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
    EXPECT_FALSE(ended.has_value());  // told as a later event
    gui::Application::RunUntil([&] { return ended.has_value(); });
    EXPECT_EQ(*ended, 3);
    EXPECT_FALSE(dialog_->IsShown());
}

// A modeless box that opens while a modal one waits (a reminder over a
// question) cannot be answered until the modal one is: the modal one stays
// the active window, above it, or the person faces a box deaf to the mouse
// with the one to answer hidden behind it.
TEST_F(DialogTest, AModelessBoxShownDuringAModalOneLeavesTheModalOneActive) {
    gui::Dialog reminder(gui::Window(), 0);
    reminder.GetWindow().SetText("Reminder");
    gui::Window::Create(gui::WindowKind::kOkButton, reminder.GetWindow(), gui::kStyleDefaultButton);
    QWidget* modal = nullptr;
    QWidget* activeAfterShow = nullptr;
    bool shown = false;
    ASSERT_NE(gui::Application::PostUserEvent([&](uint32_t) {
                  modal = QApplication::activeModalWidget();
                  shown = reminder.Show([](int16_t) {});
                  (void)gui::Application::PostUserEvent([&](uint32_t) {
                      activeAfterShow = QApplication::activeWindow();
                      dialog_->End(1);
                  });
              }),
              0u);
    gui::test::ScriptDialog({"!Wait"});
    EXPECT_EQ(dialog_->Execute(), 1);
    ASSERT_TRUE(shown);
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(activeAfterShow, modal);
    reminder.End(0);
}

TEST_F(DialogTest, ADialogDestroyedBeforeItsEndIsToldNothing) {
    bool told = false;
    ASSERT_TRUE(dialog_->Show([&](int16_t) { told = true; }));
    dialog_->End(1);
    dialog_.reset();
    EXPECT_TRUE(gui::test::GetOpenDialogs().empty());
    bool ran = false;
    (void)gui::Application::PostUserEvent([&](uint32_t) { ran = true; });
    gui::Application::RunUntil([&] { return ran; });
    EXPECT_FALSE(told);
}

}  // namespace
