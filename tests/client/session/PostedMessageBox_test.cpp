// A posted box whose failure no longer holds (the change it tells of was
// stored since) is withdrawn: it never shows.
#include "client/session/PostedMessageBox.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/application.h"
#include "platform/gui/message_box.h"
#include "platform/gui/test_hooks.h"

namespace {

class PostedMessageBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }
    void SetUp() override { (void)gui::test::TakeMessageBoxLog(); }

    // The boxes shown once every event posted before has run.
    static std::vector<gui::test::MessageBoxRecord> Shown() {
        bool done = false;
        EXPECT_NE(gui::Application::PostUserEvent([&done](uint32_t) { done = true; }), 0u);
        gui::Application::RunUntil([&done] { return done; });
        return gui::test::TakeMessageBoxLog();
    }

    PostedMessageBox box_;
};

TEST_F(PostedMessageBoxTest, ABoxWithdrawnBeforeItShowsNeverShows) {
    box_.Post(gui::kMessageOk | gui::kMessageError, "could not be saved", 7);
    box_.Withdraw();
    EXPECT_TRUE(Shown().empty());
    EXPECT_FALSE(box_.IsPending());
    box_.Post(gui::kMessageOk | gui::kMessageError, "could not be saved", 7);
    EXPECT_EQ(Shown().size(), 1u);
}

}  // namespace
