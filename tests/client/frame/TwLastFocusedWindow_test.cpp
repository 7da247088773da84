// The window that last had the focus: the one the focus last moved into,
// inside it or onto it, and nothing once that window is gone.
#include "client/frame/TwLastFocusedWindow.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/values/TwLibraryServices.h"
#include "frame_tree_support.h"
#include "platform/gui/test_hooks.h"

namespace {

using binding::UString;
using frame_test::FakeRoot;
using frame_test::RecordingChild;

TEST(TwLastFocusedWindow, FollowsTheFocusAndForgetsAClosedWindow) {
    gui::test::Enable();
    CreateResourceManager();
    frame_test::ScopedConfigFolder config;
    ASSERT_TRUE(config.IsValid());
    TwLastFocusedWindow::Clear();
    TwEnvironmentOptions environment;
    auto first = std::make_unique<FakeRoot>(environment, nullptr);
    auto second = std::make_unique<FakeRoot>(environment, nullptr);
    gui::Window area = gui::Window::Create(gui::WindowKind::kChild, first->GetWindow(), 0);
    area.SetPosSize(0, 0, 400, 300);
    area.Show();
    RecordingChild main(*first, nullptr, area, UString(TwFrame::kMainFrame));
    first->AppendChild(&main);
    first->SetDefaultChild(&main);
    gui::Window edit = gui::Window::Create(gui::WindowKind::kEdit, area, 0);
    first->GetWindow().Show();
    second->GetWindow().Show();
    EXPECT_EQ(TwLastFocusedWindow::Get(), nullptr);

    gui::test::MoveFocus(edit);  // deep inside the first window
    EXPECT_EQ(TwLastFocusedWindow::Get(), first.get());
    gui::test::MoveFocus(second->GetWindow());
    EXPECT_EQ(TwLastFocusedWindow::Get(), second.get());
    // A child frame is no window of its own.
    EXPECT_NE(TwLastFocusedWindow::Get(), &main);

    second.reset();
    EXPECT_EQ(TwLastFocusedWindow::Get(), nullptr);
    first->RemoveChild(&main);
}

}  // namespace
