// The status line: the lost-server text breaks onto as many lines as the
// window's width needs, so a person reads all of it; it says which zone
// stands in when a new configuration could not take the system's, and with
// the system's zone taken it stays hidden.
#include "client/frame/TwServerStatusLine.h"

#include <gtest/gtest.h>

#include <string>

#include "client/session/TwClientSession.h"
#include "core/values/TwLibraryServices.h"
#include "platform/gui/feedback.h"
#include "platform/gui/image.h"
#include "platform/gui/output_device.h"
#include "platform/gui/path_settings.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/window.h"
#include "tests/support/test_support.h"

namespace {

class TwServerStatusLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gui::test::Enable();
        CreateResourceManager();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.IsValid());
        // Set before a test first asks for the session, so that its configuration is a new one in
        // the temporary folder.
        gui::PathSettingsTable::Get().SetPath(gui::kPathConfiguration, folder_.Text());
        gui::PathSettingsTable::Get().SetPath(gui::kPathStorage, folder_.In("data"));
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    }
    void TearDown() override {
        top_.Destroy();
        // Released before the paths are reset, so the session does not outlive the folder settings
        // it was made with.
        TwClientSession::Release();
        gui::PathSettingsTable::Get().Reset();
    }

    test_support::TempFolder folder_{"tw-status-line"};
    gui::Window top_;
};

TEST_F(TwServerStatusLineTest, AStandInZoneIsSaidInTheLine) {
    const test_support::ScopedEnvironment tz("TZ", "Nowhere/Atlantis");
    (void)TwClientSession::Get().GetOptions();
    TwServerStatusLine line(top_, nullptr, {});
    // The line names both zones: the one in use and the one that could not be taken.
    EXPECT_NE(line.GetText().find("CET(Europe/Berlin)"), std::string::npos) << line.GetText();
    EXPECT_NE(line.GetText().find("Nowhere/Atlantis"), std::string::npos) << line.GetText();
    EXPECT_GT(line.GetHeight(795), 0);
}

TEST_F(TwServerStatusLineTest, TheSystemsZoneTakenLeavesTheLineHidden) {
    const test_support::ScopedEnvironment tz("TZ", "Europe/London");
    // This check also loads the options while TZ is set, which has to happen before the line is
    // made.
    EXPECT_EQ(TwClientSession::Get().GetOptions().TimeZoneUid, binding::UString(u"GMT/BST(Europe/London)"));
    TwServerStatusLine line(top_, nullptr, {});
    EXPECT_EQ(line.GetText(), "");
    EXPECT_EQ(line.GetHeight(795), 0);
}

// The lowest row of line's pixels that holds text; -1 without any.
int32_t LowestTextRow(const gui::Window& line) {
    const gui::Image image = gui::test::GrabImage(line);
    const gui::Size size = image.GetSize();
    // The corner pixel serves as background, which holds as long as no text is drawn there.
    const gui::Color background = image.GetPixel({0, 0});
    // Searches from the bottom up, so the first differing pixel is on the lowest row.
    for (int32_t y = size.height - 1; y >= 0; --y) {
        for (int32_t x = 0; x < size.width; ++x) {
            if (image.GetPixel({x, y}) != background) return y;
        }
    }
    return -1;
}

TEST_F(TwServerStatusLineTest, TheLostServerTextBreaksOntoTheLinesItsWidthNeeds) {
    gui::test::Enable();
    gui::Window top = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    top.SetPosSize(0, 0, 1200, 400);
    top.Show();
    TwServerStatusLine line(top, nullptr, {});
    EXPECT_EQ(line.GetHeight(795), 0);  // hidden
    line.ServerStateChanged(true);
    const gui::OutputDevice device(line.GetWindow());
    const int32_t lineHeight = device.GetTextSize("Ag").height;
    const int32_t whole = device.GetTextSize(TwServerStatusLine::kServerLostText).width;
    // From twice the text's width, where one line is enough, down to widths that force several
    // breaks.
    for (const int32_t width : {2 * whole, 795, 400, 240}) {
        SCOPED_TRACE(width);
        const int32_t height = line.GetHeight(width);
        // The height is a margin above and below plus whole text lines.
        const int32_t lines = (height - 2 * TwServerStatusLine::kMargin) / lineHeight;
        // The text's width divided by the line's, rounded up, is the least that can do: 1000
        // pixels of text at width 400 need (1000 + 399) / 400 = 3 lines. Breaking between words
        // leaves gaps at line ends, so up to two more are allowed.
        EXPECT_GE(lines, (whole + width - 1) / width);
        EXPECT_LE(lines, (whole + width - 1) / width + 2);
        line.Place({0, 0}, {width, height});
        // The last line is drawn, inside the window.
        const int32_t lowest = LowestTextRow(line.GetWindow());
        // Text must reach into the strip of the last line; if that line were missing, the lowest
        // row would lie above it.
        EXPECT_GE(lowest, height - TwServerStatusLine::kMargin - lineHeight);
        EXPECT_LT(lowest, height);
    }
    top.Destroy();
}

}  // namespace
