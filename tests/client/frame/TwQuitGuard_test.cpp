// Before a quit every open component stores what it holds; what cannot be
// stored holds the quit and the user is asked on a later turn: keep waiting
// (nothing goes) or quit without it (each component lets go, then the quit
// runs). One question is asked at a time; a later quit or close waits its
// turn.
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

// A component whose store before a quit fails with failure (empty: stores),
// as a server that cannot be reached or, when refused, one that refused it.
class HoldingComponent final : public TwFrameComponent {
public:
    HoldingComponent(TwFrame& frame, std::string failure, bool refused = false)
        : TwFrameComponent(frame),
          failure_(std::move(failure)),
          refused_(refused),
          window_(gui::Window::Create(gui::WindowKind::kChild, frame.GetWindow(), 0)) {}
    ~HoldingComponent() override { window_.Destroy(); }
    UString GetClassName() const override { return u"Holding"; }
    gui::Window GetWindow() const override { return window_; }
    StoreOutcome StoreBeforeQuit(std::string& reason) override {
        ++stores;
        if (failure_.empty() || discarded) return StoreOutcome::kStored;
        reason = failure_;
        return refused_ ? StoreOutcome::kRefused : StoreOutcome::kUnreachable;
    }
    void DiscardUnstored() override { discarded = true; }

    int stores = 0;
    bool discarded = false;

private:
    std::string failure_;
    bool refused_;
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
                                                         const std::string& childFailure, bool refused = false) {
        auto first = std::make_unique<HoldingComponent>(*root_, rootFailure, refused);
        auto second = std::make_unique<HoldingComponent>(*child_, childFailure, refused);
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
        bool refused = false;  // by the server, which was reached
        const char* asked = "could not be stored: the server cannot be reached.";
    } cases[] = {
        {"all stored", "", "", gui::kAnswerYes, true},
        {"kept, keep waiting", "", "the server cannot be reached", gui::kAnswerYes, false},
        {"kept, quit without", "the server cannot be reached", "", gui::kAnswerNo, true},
        // Never asked to wait for the server: its reason is told.
        {"refused, keep to correct", "", "the item is organised in another calendar", gui::kAnswerYes, false, true,
         "The server refused changes in an open window: the item is organised in another calendar.\n\n"
         "Keep the calendar open to correct them?"},
        {"refused, quit without", "the item is organised in another calendar", "", gui::kAnswerNo, true, true,
         "refused changes in an open window: the item is organised in another calendar."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [first, second] = Open(c.rootFailure, c.childFailure, c.refused);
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
            EXPECT_NE(boxes[0].text.find(c.asked), std::string::npos) << boxes[0].text;
            EXPECT_EQ(boxes[0].text.find("server is back") == std::string::npos, c.refused) << boxes[0].text;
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

// What a box asked: "close:" or "quit:" and the reason it gave.
std::string Asked(const gui::test::MessageBoxRecord& box) {
    const std::string kind = box.text.find("Keep the window open?") != std::string::npos ? "close:" : "quit:";
    const std::string from = "could not be stored: ";
    const size_t at = box.text.find(from);
    if (at == std::string::npos) return kind + "?";
    const size_t end = box.text.find(".\n", at);
    return kind + box.text.substr(at + from.size(), end - at - from.size());
}

TEST_F(TwQuitGuardTest, ALaterQuitOrCloseIsAskedOnceTheQuestionBeforeIsAnswered) {
    // Components: R in the root, A and B in a window each. Requests: A and
    // B close their window, Q quits. Each failing component gives its own
    // name as the reason.
    const int16_t yes = gui::kAnswerYes, no = gui::kAnswerNo;
    const struct {
        const char* what;
        std::string failing;
        std::string requests;
        std::vector<int16_t> answers;
        bool bGoes;  // B's window goes before the first turn
        std::vector<std::string> asked;
        std::string went;       // the requests that ran
        std::string discarded;  // the components that let go
    } cases[] = {
        {"close B while A's waits: keep both", "AB", "AB", {yes, yes}, false, {"close:A", "close:B"}, "", ""},
        {"close B while A's waits: close A, keep B", "AB", "AB", {no, yes}, false, {"close:A", "close:B"}, "A", "A"},
        {"close B while A's waits: keep A, close B", "AB", "AB", {yes, no}, false, {"close:A", "close:B"}, "B", "B"},
        {"the same window twice asks once", "A", "AA", {yes}, false, {"close:A"}, "", ""},
        {"quit while a close waits: keep, then quit without", "A", "AQ", {yes, no}, false, {"close:A", "quit:A"},
         "Q", "RAB"},
        {"quit while a close waits: close without, the quit still held", "AB", "AQ", {no, yes}, false,
         {"close:A", "quit:B"}, "A", "A"},
        {"quit while a close waits: close without stores all, quits unasked", "A", "AQ", {no}, false, {"close:A"},
         "AQ", "A"},
        {"close while a quit waits: quit without drops it", "A", "QA", {no}, false, {"quit:A"}, "Q", "RAB"},
        {"close while a quit waits: keep, then close without", "A", "QA", {yes, no}, false, {"quit:A", "close:A"},
         "A", "A"},
        {"a window gone before its turn is not asked", "AB", "AB", {yes}, true, {"close:A"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fails = [&c](char name) {
            return c.failing.find(name) != std::string::npos ? std::string(1, name) : std::string();
        };
        const auto [r, a] = Open(fails('R'), fails('A'));
        const gui::Window areaB = gui::Window::Create(gui::WindowKind::kChild, root_->GetWindow(), 0);
        auto frameB = std::make_unique<TwChildFrame>(*root_, nullptr, areaB, UString(TwFrame::kMainFrame));
        root_->AppendChild(frameB.get());
        auto made = std::make_unique<HoldingComponent>(*frameB, fails('B'));
        HoldingComponent* b = made.get();
        frameB->SetComponent(std::move(made));

        std::string went;
        for (const char request : c.requests) {
            const auto run = [&went, request] { went += request; };
            const bool now = request == 'Q'   ? TwQuitGuard::MayQuit(run)
                             : request == 'A' ? TwQuitGuard::MayClose(*child_, run)
                                              : TwQuitGuard::MayClose(*frameB, run);
            EXPECT_FALSE(now) << request;
        }
        EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
        if (c.bGoes) {
            (void)frameB->CloseComponent();
            root_->RemoveChild(frameB.get());
            frameB.reset();
        }
        for (const int16_t answer : c.answers) gui::test::AnswerMessageBox(answer);
        test_support::RunGuiFor(100);
        std::vector<std::string> asked;
        for (const gui::test::MessageBoxRecord& box : gui::test::TakeMessageBoxLog()) asked.push_back(Asked(box));
        EXPECT_EQ(asked, c.asked);
        EXPECT_FALSE(TwQuitGuard::IsAsking());
        EXPECT_EQ(went, c.went);
        std::string discarded;
        if (r->discarded) discarded += 'R';
        if (a->discarded) discarded += 'A';
        if (frameB && b->discarded) discarded += 'B';
        EXPECT_EQ(discarded, c.discarded);

        if (frameB) {
            EXPECT_TRUE(frameB->CloseComponent());
            root_->RemoveChild(frameB.get());
            frameB.reset();
        }
        EXPECT_TRUE(child_->CloseComponent());
        EXPECT_TRUE(root_->CloseComponent());
    }
}

}  // namespace
