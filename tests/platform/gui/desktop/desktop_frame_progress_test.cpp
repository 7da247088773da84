// A desktop frame's progress indicators: the status strip below the
// component while one runs, the last started one shown until it ends, and
// one dropped without an end takes the strip away with it.
#include <gtest/gtest.h>

#include "platform/gui/desktop/desktop_frame.h"
#include "platform/gui/test_hooks.h"

namespace {

// Runs progress indicators against a real frame in a 400 by 300 parent and checks the strip, the
// bar and the height left to the component. Each indicator comes from the frame's supplier
// interface, and the frame shows one at a time: starting another takes the strip over, and calls
// on the earlier one then have no visible effect. Ending or releasing the shown indicator hides
// the strip.
class DesktopFrameProgress : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::test::Enable(); }
    void SetUp() override {
        parent_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
        parent_.SetPosSize(0, 0, 400, 300);
        parent_.Show();
        frame_ = desktop::Frame::Create(parent_);
        component_ = gui::Window::Create(gui::WindowKind::kChild, frame_->getContainerWindow(), 0);
        frame_->setComponent(component_, {});
    }
    // The frame is closed and its reference dropped while the parent window it was created in
    // still exists; the parent goes last.
    void TearDown() override {
        frame_->Close();
        frame_ = {};
        parent_.Destroy();
    }
    // Asks for the supplier through the frame's XFrame interface, and gives an empty reference if
    // there is none.
    binding::Reference<desktop::XProgressIndicator> Indicator() {
        const auto supplier = binding::QueryInterfaceAs<desktop::XProgressSupplier>(
            static_cast<desktop::XFrame*>(frame_.get()), desktop::ProgressSupplierKey());
        return supplier ? supplier->createProgressIndicator() : binding::Reference<desktop::XProgressIndicator>();
    }

    gui::Window parent_;
    binding::Reference<desktop::Frame> frame_;
    gui::Window component_;
};

TEST_F(DesktopFrameProgress, TheStripShowsWhileTheIndicatorRunsBelowTheComponent) {
    const auto indicator = Indicator();
    ASSERT_TRUE(indicator);
    EXPECT_FALSE(frame_->GetStatusStrip().IsVisible());
    EXPECT_EQ(component_.GetSize().height, 300);
    int changes = 0;
    frame_->SetProgressChanged([&changes] { ++changes; });

    indicator->start(binding::UString(u"Importing events"), 100);
    EXPECT_TRUE(frame_->IsProgressShown());
    EXPECT_TRUE(frame_->GetStatusStrip().IsVisible());
    EXPECT_EQ(frame_->GetProgressText(), "Importing events");
    const int32_t strip = frame_->GetStatusStrip().GetSize().height;
    EXPECT_GT(strip, 0);
    // Strip and component share the 300 between them: a strip 20 high would leave the component
    // 280 and start at y = 280.
    EXPECT_EQ(component_.GetSize().height, 300 - strip);
    EXPECT_EQ(frame_->GetStatusStrip().GetPos().y, 300 - strip);

    indicator->setValue(40);
    EXPECT_EQ(frame_->GetProgressBar().GetValue(), 40);
    indicator->setValue(250);  // held at the end of the range
    EXPECT_EQ(frame_->GetProgressBar().GetValue(), 100);
    indicator->setText(binding::UString(u"Storing"));
    EXPECT_EQ(frame_->GetProgressText(), "Storing");
    // Four calls came before this, start, setValue twice and setText, so the handler must have run
    // at least four times.
    EXPECT_GE(changes, 4);

    indicator->end();
    EXPECT_FALSE(frame_->IsProgressShown());
    EXPECT_FALSE(frame_->GetStatusStrip().IsVisible());
    EXPECT_EQ(component_.GetSize().height, 300);
}

TEST_F(DesktopFrameProgress, TheLastStartedIndicatorIsShownAndADroppedOneEnds) {
    // Not const, unlike the second, because the test releases it further down.
    auto first = Indicator();
    const auto second = Indicator();
    first->start(binding::UString(u"First"), 10);
    second->start(binding::UString(u"Second"), 10);
    // The one no longer shown changes nothing, its end included.
    first->setValue(5);
    first->setText(binding::UString(u"Other"));
    first->end();
    EXPECT_TRUE(frame_->IsProgressShown());
    EXPECT_EQ(frame_->GetProgressText(), "Second");
    // Still the second's own start value; the 5 set on the first did not leak into the bar.
    EXPECT_EQ(frame_->GetProgressBar().GetValue(), 0);
    first = {};
    EXPECT_TRUE(frame_->IsProgressShown());
    {
        // The block's end releases the third indicator without a call to end().
        auto third = Indicator();
        third->start(binding::UString(u"Third"), 10);
    }
    // The second was never ended and is still held, yet it does not come back once the third is
    // gone.
    EXPECT_FALSE(frame_->IsProgressShown());
}

}  // namespace
