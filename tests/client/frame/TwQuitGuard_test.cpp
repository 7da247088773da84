// Before a quit every open component stores what it holds; what cannot be
// stored holds the quit and the user is asked on a later turn: keep waiting
// (nothing goes) or quit without it (each component lets go, then the quit
// runs).
#include "client/frame/TwQuitGuard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/values/TwLibraryServices.h"
#include "frame_tree_support.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"
#include "tests/platform/gui/gui_loop.h"

namespace {

using binding::UString;

// A component whose store before a quit fails with failure (empty: stores).
class HoldingComponent final : public TwFrameComponent {
public:
    HoldingComponent(TwFrame& frame, std::string failure)
        : TwFrameComponent(frame),
          failure_(std::move(failure)),
          window_(gui::Window::Create(gui::WindowKind::kChild, frame.GetWindow(), 0)) {}
    ~HoldingComponent() override { window_.Destroy(); }
    UString GetClassName() const override { return u"Holding"; }
    gui::Window GetWindow() const override { return window_; }
    bool StoreBeforeQuit(std::string& reason) override {
        ++stores;
        if (failure_.empty() || discarded) return true;
        reason = failure_;
        return false;
    }
    void DiscardUnstored() override { discarded = true; }

    int stores = 0;
    bool discarded = false;

private:
    std::string failure_;
    gui::Window window_;
};

class TwQuitGuardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(config_.IsValid());
        (void)gui::test::TakeMessageBoxLog();
        root_ = std::make_unique<frame_test::FakeRoot>(environment_, nullptr);
        area_ = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        child_ = std::make_unique<TwChildFrame>(*root_, nullptr, area_, UString(TwFrame::kBeamer));
        root_->AppendChild(child_.get());
    }
    void TearDown() override {
        (void)child_->CloseComponent();
        root_->RemoveChild(child_.get());
        child_.reset();
        root_.reset();
        (void)gui::test::TakeMessageBoxLog();
    }
    // Components in the root and in its child frame.
    std::pair<HoldingComponent*, HoldingComponent*> Open(const std::string& rootFailure,
                                                         const std::string& childFailure) {
        auto first = std::make_unique<HoldingComponent>(*root_, rootFailure);
        auto second = std::make_unique<HoldingComponent>(*child_, childFailure);
        std::pair<HoldingComponent*, HoldingComponent*> made{first.get(), second.get()};
        root_->SetComponent(std::move(first));
        child_->SetComponent(std::move(second));
        return made;
    }

    TwEnvironmentOptions environment_;
    frame_test::ScopedConfigFolder config_;
    std::unique_ptr<frame_test::FakeRoot> root_;
    gui::Window area_;
    std::unique_ptr<TwChildFrame> child_;
};

TEST_F(TwQuitGuardTest, WhatCannotBeStoredHoldsTheQuitUntilTheUserChooses) {
    const struct {
        const char* what;
        const char* rootFailure;
        const char* childFailure;
        int16_t answer;
        bool quits;  // at once, or after the answer
    } cases[] = {
        {"all stored", "", "", gui::kAnswerYes, true},
        {"kept, keep waiting", "", "the server cannot be reached", gui::kAnswerYes, false},
        {"kept, quit without", "the server cannot be reached", "", gui::kAnswerNo, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [first, second] = Open(c.rootFailure, c.childFailure);
        const bool held = *c.rootFailure != '\0' || *c.childFailure != '\0';
        int quits = 0;
        EXPECT_EQ(TwQuitGuard::MayQuit([&quits] { ++quits; }), !held);
        // Every component stored, also past one that failed.
        EXPECT_EQ(first->stores, 1);
        EXPECT_EQ(second->stores, 1);
        // Asked on a later turn, not inside the call.
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        EXPECT_EQ(TwQuitGuard::IsAsking(), held);
        // A second quit while the question waits asks nothing more.
        if (held) EXPECT_FALSE(TwQuitGuard::MayQuit([&quits] { ++quits; }));
        if (held) gui::test::AnswerMessageBox(c.answer);
        test_support::RunGuiFor(50);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), held ? 1u : 0u);
        if (held) {
            EXPECT_NE(boxes[0].text.find("could not be stored: the server cannot be reached."), std::string::npos)
                << boxes[0].text;
            EXPECT_EQ(boxes[0].style & 0xFF, gui::kMessageYesNo);
        }
        EXPECT_FALSE(TwQuitGuard::IsAsking());
        EXPECT_EQ(quits, c.quits && held ? 1 : 0);
        // Quitting without the edit has every component let go of it.
        EXPECT_EQ(first->discarded, held && c.quits);
        EXPECT_EQ(second->discarded, held && c.quits);
        (void)gui::test::TakeMessageBoxLog();
        EXPECT_TRUE(child_->CloseComponent());
        EXPECT_TRUE(root_->CloseComponent());
    }
}

TEST_F(TwQuitGuardTest, AClosingWindowAsksOnlyForTheFormsInIt) {
    const struct {
        const char* what;
        const char* rootFailure;   // outside the closing frames
        const char* childFailure;  // inside them
        int16_t answer;
        bool closes;  // at once, or after the answer
    } cases[] = {
        {"outside fails, inside stored", "the server cannot be reached", "", gui::kAnswerYes, true},
        {"kept, keep the window", "", "the server cannot be reached", gui::kAnswerYes, false},
        {"kept, close without", "", "the server cannot be reached", gui::kAnswerNo, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [first, second] = Open(c.rootFailure, c.childFailure);
        const bool held = *c.childFailure != '\0';
        int closes = 0;
        EXPECT_EQ(TwQuitGuard::MayClose(*child_, [&closes] { ++closes; }), !held);
        EXPECT_EQ(first->stores, 0);
        EXPECT_EQ(second->stores, 1);
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        if (held) gui::test::AnswerMessageBox(c.answer);
        test_support::RunGuiFor(50);
        const std::vector<gui::test::MessageBoxRecord> boxes = gui::test::TakeMessageBoxLog();
        ASSERT_EQ(boxes.size(), held ? 1u : 0u);
        if (held) EXPECT_NE(boxes[0].text.find("Keep the window open?"), std::string::npos) << boxes[0].text;
        EXPECT_FALSE(TwQuitGuard::IsAsking());
        EXPECT_EQ(closes, c.closes && held ? 1 : 0);
        // Only what is in the closing frames lets go.
        EXPECT_FALSE(first->discarded);
        EXPECT_EQ(second->discarded, held && c.closes);
        EXPECT_TRUE(child_->CloseComponent());
        EXPECT_TRUE(root_->CloseComponent());
    }
}

}  // namespace
