// The standalone window on the combined view, opened as tidewell --standalone
// opens it: its menu bar and tool box reach the view from the moment the
// window shows, before the window binds its bars and without any focus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/frame/TwStandaloneWindow.h"
#include "client/library/InitClientLibrary.h"
#include "client/options/TwComboViewOptions.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "client/views/combined/TwCombinedView.h"
#include "client/views/common/TwCalendarView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "library_test_support.h"
#include "platform/gui/application.h"
#include "platform/gui/menu.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/timer.h"
#include "platform/gui/tool_box.h"
#include "platform/tools/date_time.h"

namespace {

using binding::UString;
namespace Pane = TwComboViewPane;

class StandaloneWindowCommandsTest : public library_test::LibraryTest {
protected:
    void SetUp() override {
        library_test::LibraryTest::SetUp();
        InitClientLibrary();
        TwClientSession& session = TwClientSession::Get();
        auto environment = std::make_unique<TwEnvironmentOptions>();
        (void)environment->AssignMembers(session.GetOptions().DefaultEnvironment);
        window_ = &TwStandaloneWindow::Open(std::move(environment), session.GetDefaultServerConnection());
        window_->OpenComponent(UString(u".component:tw/cmbview"), UString(), false);
        window_->GetWindow().Show();
    }
    void TearDown() override {
        window_ = nullptr;
        TwStandaloneWindow::DeleteAll();
        library_test::LibraryTest::TearDown();
    }

    TwCombinedView& View() const {
        TwFrame* main = window_->FindFrame(UString(TwFrame::kMainFrame), TwFrame::kFindInChildren);
        auto* view = main != nullptr ? dynamic_cast<TwCombinedView*>(main->GetComponent()) : nullptr;
        if (view == nullptr) throw std::logic_error("the main frame shows no combined view");
        return *view;
    }

    // The position on the menu bar of the menu holding command, and the
    // item's id; {0xFFFF, 0} when no menu holds it.
    std::pair<uint16_t, uint16_t> FindInMenuBar(std::string_view command) const {
        gui::Menu& bar = window_->GetMenuBar().GetMenu();
        for (uint16_t pos = 0; pos < bar.GetItemCount(); ++pos) {
            const gui::Menu* popup = bar.GetPopupMenuAt(pos);
            for (uint16_t at = 0; popup != nullptr && at < popup->GetItemCount(); ++at) {
                const uint16_t id = popup->GetItemId(at);
                if (id != 0 && popup->GetItemCommand(id) == command) return {pos, id};
            }
        }
        return {0xFFFF, 0};
    }

    // Opens the menu holding command on the menu bar and chooses the item,
    // as a user does; false when the item was not there to choose.
    bool Choose(std::string_view command) {
        const auto [pos, id] = FindInMenuBar(command);
        if (id == 0) return false;
        gui::test::AnswerPopup(id);
        if (!gui::test::ClickMenuBar(window_->GetWindow(), pos)) return false;
        const auto popups = gui::test::TakePopupLog();
        return popups.size() == 1 && popups[0].chosen == id;
    }

    // The tool box item whose command is command; 0 when there is none.
    uint16_t ToolItem(std::string_view command) const {
        gui::ToolBox& box = window_->GetToolBox().GetToolBox();
        for (uint16_t pos = 0; pos < box.GetItemCount(); ++pos) {
            if (box.GetItemCommand(box.GetItemId(pos)) == command) return box.GetItemId(pos);
        }
        return 0;
    }

    // Runs the GUI thread until the window's bars are bound.
    void Settle() const {
        bool late = false;
        gui::Timer guard;
        guard.SetTimeout(5000);
        guard.SetHandler([&late] { late = true; });
        guard.Start();
        gui::Application::RunUntil([&] { return late || !window_->IsStatusUpdatePending(); });
        ASSERT_FALSE(window_->IsStatusUpdatePending());
    }

    TwStandaloneWindow* window_ = nullptr;
};

TEST_F(StandaloneWindowCommandsTest, ViewModesChosenFromTheMenuBarRightAfterTheWindowShows) {
    // The bars are not bound yet: the window's status update still waits.
    ASSERT_TRUE(window_->IsStatusUpdatePending());
    TwEventViewComponent& events = View().GetEventComponent();
    const struct {
        const char* command;
        uint8_t mode;
        size_t dates;
    } cases[] = {
        {".rox:tw/week", TwEventViewComponent::kWeek, 7},
        {".rox:tw/day", TwEventViewComponent::kDay, 1},
        {".rox:tw/month", TwEventViewComponent::kMonth, 0},
        {".rox:tw/week", TwEventViewComponent::kWeek, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(Choose(c.command));
        EXPECT_EQ(events.GetViewMode(), c.mode);
        if (c.dates != 0) {
            std::vector<tools::Date> dates;
            events.AppendShownDates(dates);
            EXPECT_EQ(dates.size(), c.dates);
        }
    }
    // Once the bars are bound they show it too.
    Settle();
    ASSERT_NE(events.GetDayView(), nullptr);
    EXPECT_TRUE(events.GetDayView()->GetWindow().IsVisible());
    const auto [pos, week] = FindInMenuBar(".rox:tw/week");
    EXPECT_TRUE(window_->GetMenuBar().GetMenu().GetPopupMenuAt(pos)->IsItemChecked(week));
}

// Each keyboard route README.md and docs/client.md give ("View > Week
// (Alt+V, then E)") opens its menu from a view with the focus and chooses
// its item.
TEST_F(StandaloneWindowCommandsTest, TheKeyboardRoutesOfTheDocumentsWork) {
    TwEventViewComponent& events = View().GetEventComponent();
    ASSERT_TRUE(Choose(".rox:tw/day"));
    ASSERT_NE(events.GetDayView(), nullptr);
    const gui::Window focus = events.GetDayView()->GetWindow();
    gui::test::MoveFocus(focus);
    gui::Menu& bar = window_->GetMenuBar().GetMenu();
    const auto plain = [](std::string label) {
        std::erase(label, '~');
        return label;
    };
    const std::regex route(R"(([A-Z][A-Za-z ]*) > ([A-Z][A-Za-z ]*) \(Alt\+([A-Z]), then ([A-Z])\))");
    size_t routes = 0;
    for (const char* document : {"README.md", "docs/client.md"}) {
        std::ifstream in(std::filesystem::path(TW_TEST_DATA_DIR) / ".." / ".." / ".." / document);
        ASSERT_TRUE(in.good()) << document;
        std::string text{std::istreambuf_iterator<char>(in), {}};
        text = std::regex_replace(text, std::regex(R"(\s+)"), " ");
        for (std::sregex_iterator m(text.begin(), text.end(), route), end; m != end; ++m) {
            ++routes;
            const std::string menu = (*m)[1], item = (*m)[2], open = (*m)[3], pick = (*m)[4];
            SCOPED_TRACE(std::string(document) + ": " + m->str());
            uint16_t id = 0;
            for (uint16_t pos = 0; pos < bar.GetItemCount(); ++pos) {
                const gui::Menu* popup = bar.GetPopupMenuAt(pos);
                if (popup == nullptr || plain(bar.GetItemTextAt(pos)) != menu) continue;
                for (uint16_t at = 0; at < popup->GetItemCount(); ++at) {
                    if (plain(popup->GetItemTextAt(at)) == item) id = popup->GetItemId(at);
                }
            }
            ASSERT_NE(id, 0) << "no such item";
            gui::test::TypeInPopup({static_cast<uint16_t>(gui::kKeyA + (pick[0] - 'A'))});
            gui::test::SendKey(focus, gui::kModAlt | static_cast<uint16_t>(gui::kKeyA + (open[0] - 'A')),
                               static_cast<char32_t>(open[0] - 'A' + 'a'));
            const auto popups = gui::test::TakePopupLog();
            ASSERT_EQ(popups.size(), 1u);
            EXPECT_EQ(popups[0].chosen, id);
            if (item == "Week") EXPECT_EQ(events.GetViewMode(), TwEventViewComponent::kWeek);
        }
    }
    EXPECT_GE(routes, 2u);
}

TEST_F(StandaloneWindowCommandsTest, TheToolBoxShowsAndHidesThePanes) {
    Settle();
    gui::ToolBox& box = window_->GetToolBox().GetToolBox();
    TwCombinedView& view = View();
    const struct {
        const char* command;
        uint16_t pane;
    } cases[] = {
        {".rox:tw/tasks", Pane::kTasks},
        {".rox:tw/calendar", Pane::kCalendar},
        {".rox:tw/itemsearchformular", Pane::kItemSearch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const uint16_t item = ToolItem(c.command);
        ASSERT_NE(item, 0);
        EXPECT_TRUE(box.IsItemEnabled(item));
        const bool shown = (view.GetOptions().Visibility & c.pane) != 0;
        EXPECT_EQ(box.IsItemChecked(item), shown);
        ASSERT_TRUE(box.SelectItem(item));
        EXPECT_EQ((view.GetOptions().Visibility & c.pane) != 0, !shown);
        EXPECT_EQ(box.IsItemChecked(item), !shown);
        // The same command from the View menu turns it back.
        ASSERT_TRUE(Choose(c.command));
        EXPECT_EQ((view.GetOptions().Visibility & c.pane) != 0, shown);
    }
    EXPECT_TRUE(gui::test::TakeMessageBoxLog().empty());
}

}  // namespace
