// The item form below the view of tidewell --standalone: the view keeps
// showing its events whatever the form pane does, in the pane's default
// height every page scrolls to each of its fields, and the pane opens high
// enough to show the form's first page whole, the view keeping its share
// of a small window, until the user moves the bar. File > Print stays
// offered wherever the focus is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/browsers/TwCalendarControl.h"
#include "client/browsers/TwTaskBrowser.h"
#include "client/forms/FmxCellControl.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxHTabControl.h"
#include "client/forms/FmxTabPageControl.h"
#include "client/forms/TwScrollWindow.h"
#include "client/frame/TwDispatchRequest.h"
#include "client/frame/TwStandardFrameSet.h"
#include "client/frame/TwStandaloneWindow.h"
#include "client/itemforms/TwFormular.h"
#include "client/itemforms/TwItemFormularContent.h"
#include "client/options/TwRunningOptions.h"
#include "client/session/LocalDataView.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/feedback.h"
#include "platform/gui/image.h"
#include "platform/gui/menu.h"
#include "platform/gui/settings.h"
#include "platform/gui/tracking.h"
#include "tests/core/dataview/query_recorder.h"
#include "tidewell_test_support.h"
#include "week_test_support.h"

namespace {

using binding::UString;

class TidewellFormPaneTest : public tidewell_test::ProgramTest {
protected:
    void TearDown() override {
        TwStandaloneWindow::DeleteAll();
        ProgramTest::TearDown();
    }
};

// One event a day of this week, 9:00 to 10:00, titled "Visit <day>".
void FillWeek(LocalDataView& view, tools::Date monday) {
    for (int32_t day = 0; day < 7; ++day) {
        const std::u16string uid = u"v" + std::u16string(1, static_cast<char16_t>(u'0' + day));
        const std::u16string title = u"Visit " + std::u16string(1, static_cast<char16_t>(u'0' + day));
        TwPropertySetUpdateList changes = test_support::TitledInsert(uid.c_str(), title.c_str());
        TwValueHolder value;
        InsertDateTime(value, tools::DateTime(monday + day, tools::Time(9, 0)));
        AppendPropertyValue(changes.At(0)->Values, UString(u"StartDate"), value);
        InsertDateTime(value, tools::DateTime(monday + day, tools::Time(10, 0)));
        AppendPropertyValue(changes.At(0)->Values, UString(u"EndDate"), value);
        view.updateContainer(UString(u"Client.Rights.Events"), UString(), changes);
    }
}

// Runs a command where the window's menu sends it.
void RunCommand(TwStandaloneWindow& window, const char16_t* command) {
    const TwDispatchRequest request{UString(command)};
    TwCommandDispatcher* dispatcher = window.GetWindowProvider().QueryDispatch(request);
    ASSERT_NE(dispatcher, nullptr) << binding::Narrow(UString(command));
    dispatcher->Execute(request.URL);
}

// The event boxes a person sees in week: each timed piece whose frame is
// drawn on screen (its left and right edges in the frame's colour).
int PaintedBoxes(TwDayView& week) {
    const gui::Image image = gui::test::GrabImage(week.GetWindow());
    const gui::Color frame = gui::Settings::GetStyle().dark;
    int painted = 0;
    for (uint16_t i = 0; i < week.Layout().timedEventPieces.Count(); ++i) {
        const gui::Rect& r = week.Layout().timedEventPieces.At(i)->Rect;
        const int32_t y = (r.top + r.bottom) / 2 + week.GetOriginY();
        if (image.GetPixel({r.left, y}) == frame && image.GetPixel({r.right, y}) == frame) ++painted;
    }
    return painted;
}

TEST_F(TidewellFormPaneTest, TheWeekShowsItsEventsWhileTheFormIsOpen) {
    TwStandaloneWindow& window = *OpenStandalone();
    gui::Window(window.GetWindow()).SetPosSize(0, 0, 1200, 900);
    TwDayView* day = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] { return (day = tidewell_test::WeekOf(window)) != nullptr; }));
    const tools::Date today = tools::Date::Today();
    const tools::Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    ASSERT_NE(window.GetLocalDataView().object, nullptr);
    FillWeek(*window.GetLocalDataView().object, monday);
    const UString title = u"Visit " + std::u16string(1, static_cast<char16_t>(u'0' + (today - monday)));
    ASSERT_TRUE(tidewell_test::Settle([&] { return tidewell_test::WeekShows(*day, title); }));

    // Today's event double-clicked: its form opens below the day.
    const gui::Point at = tidewell_test::CellPoint(*day, today, tools::Time(9, 0));
    tidewell_test::Click(day->GetWindow(), at);
    tidewell_test::Click(day->GetWindow(), at, 2);
    ASSERT_TRUE(tidewell_test::Settle(
        [&] { return tidewell_test::EventFormShowing(window, std::u16string(title.View()).c_str()) != nullptr; }));

    // View > Week with the form open: all seven boxes are painted.
    ASSERT_NO_FATAL_FAILURE(RunCommand(window, u".rox:tw/week"));
    TwDayView* week = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] {
        week = tidewell_test::WeekOf(window);
        return week != nullptr && week->Grid().GetFirstShownDate() == monday && week->IsDataLoaded() &&
               week->Layout().timedEventPieces.Count() == 7;
    }));
    week->ScrollToTime(tools::Time(8, 0));
    (void)tidewell_test::Settle([] { return false; }, 300);
    EXPECT_EQ(PaintedBoxes(*week), 7);
    EXPECT_NE(tidewell_test::EventFormShowing(window, std::u16string(title.View()).c_str()), nullptr);
}

// The rectangle of window in the coordinates of ancestor; empty when
// ancestor is not one.
gui::Rect RectIn(gui::Window window, const gui::Window& ancestor) {
    const gui::Size size = window.GetSize();
    int32_t x = 0;
    int32_t y = 0;
    for (; !window.IsEmpty() && window != ancestor; window = window.GetParent()) {
        x += window.GetPos().x;
        y += window.GetPos().y;
    }
    if (window.IsEmpty()) return {};
    return {x, y, x + size.width, y + size.height};
}

// The named controls under control whose windows are shown.
void ShownNamedControls(FmxControl& control, std::vector<FmxControl*>& out) {
    if (!control.GetName().IsEmpty() && !control.PeekWindow().IsEmpty() && control.PeekWindow().IsVisible())
        out.push_back(&control);
    for (int i = 0; i < control.GetChildCount(); ++i)
        if (FmxControl* child = control.GetChild(i)) ShownNamedControls(*child, out);
}

// Each shown named control of page lies inside the page window, at once or
// once the scrolled cell around it has scrolled to it.
void ExpectEveryControlReachable(FmxControl& page, const std::string& title) {
    const gui::Window pageWindow = page.PeekWindow();
    const gui::Size pageSize = pageWindow.GetSize();
    std::vector<FmxControl*> controls;
    ShownNamedControls(page, controls);
    EXPECT_FALSE(controls.empty()) << title;
    for (FmxControl* control : controls) {
        const std::string name = binding::Narrow(control->GetName());
        const gui::Window window = control->PeekWindow();
        const auto inside = [&](const gui::Rect& r) {
            return r.left >= 0 && r.top >= 0 && r.right <= pageSize.width && r.bottom <= pageSize.height;
        };
        if (inside(RectIn(window, pageWindow))) continue;
        TwScrollWindow* scroll = nullptr;
        for (FmxControl* up = control->GetParent(); up != nullptr && scroll == nullptr; up = up->GetParent()) {
            auto* cell = dynamic_cast<FmxCellControl*>(up);
            if (cell != nullptr && cell->IsScrolled()) scroll = cell->GetScrollWindow();
        }
        if (scroll == nullptr) {
            ADD_FAILURE() << name << " on the page " << title << " is cut off and nothing scrolls to it";
            continue;
        }
        const gui::Rect before = RectIn(window, scroll->GetClientWindow());
        const gui::Size client = scroll->GetClientWindow().GetSize();
        const gui::Point origin = scroll->GetOrigin();
        const int32_t dx = before.right > client.width ? before.left : 0;
        const int32_t dy = before.bottom > client.height ? before.top : 0;
        scroll->ScrollBy(dx, dy);
        const gui::Rect shown = RectIn(window, pageWindow);
        const gui::Rect inClient = RectIn(window, scroll->GetClientWindow());
        // A control taller than the pane shows its top.
        const bool tall = inClient.bottom - inClient.top > client.height;
        EXPECT_TRUE(inClient.left >= 0 && inClient.top >= 0 && inClient.right <= client.width &&
                    (tall || inClient.bottom <= client.height))
            << name << " on the page " << title << " stays out of sight: " << inClient.top << ".." << inClient.bottom
            << " of " << client.height;
        EXPECT_TRUE(shown.top >= 0 && shown.top < pageSize.height) << name << " on the page " << title;
        scroll->ScrollBy(-origin.x - scroll->GetOrigin().x, -origin.y - scroll->GetOrigin().y);
    }
}

// Each page of form's "!Chooser" shown in turn, every field reachable.
void ExpectEveryPageReachable(TwItemFormularContent& form, const std::string& which) {
    FmxControl* chooser = form.FindControl(UString(u"!Chooser"));
    ASSERT_NE(chooser, nullptr) << which;
    for (int i = 0; i < chooser->GetChildCount(); ++i) {
        auto* page = dynamic_cast<FmxTabPageControl*>(chooser->GetChild(i));
        ASSERT_NE(page, nullptr) << which;
        const std::string name = which + " " + binding::Narrow(page->GetTitle());
        ASSERT_TRUE(tidewell_test::ChoosePage(form.GetWindow(), binding::Narrow(page->GetTitle()))) << name;
        (void)tidewell_test::Settle([] { return false; }, 100);
        ExpectEveryControlReachable(*page, name);
    }
}

// The item form the window's side pane shows once it has loaded an item.
TwItemFormularContent* FormShowing(TwStandaloneWindow& window, const char16_t* type) {
    TwFrame* beamer = window.FindFrame(UString(TwFrame::kBeamer), TwFrame::kFindInChildren);
    auto* formular = beamer != nullptr ? dynamic_cast<TwFormular*>(beamer->GetComponent()) : nullptr;
    auto* content = formular != nullptr && formular->GetLoadedItem() != nullptr
                        ? dynamic_cast<TwItemFormularContent*>(formular->GetContent())
                        : nullptr;
    return content != nullptr && content->GetTypeName() == UString(type) ? content : nullptr;
}

TEST_F(TidewellFormPaneTest, EveryPageOfTheItemFormsScrollsToEachOfItsFieldsInTheDefaultPane) {
    TwStandaloneWindow& window = *OpenStandalone();
    TwDayView* day = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] { return (day = tidewell_test::WeekOf(window)) != nullptr; }));
    const tools::Date today = tools::Date::Today();
    const tools::Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    LocalDataView& view = *window.GetLocalDataView().object;
    FillWeek(view, monday);
    view.updateContainer(UString(u"Client.Rights.Tasks"), UString(), test_support::TitledInsert(u"t1", u"Report"));
    const UString title = u"Visit " + std::u16string(1, static_cast<char16_t>(u'0' + (today - monday)));
    ASSERT_TRUE(tidewell_test::Settle([&] { return tidewell_test::WeekShows(*day, title); }));
    const gui::Point at = tidewell_test::CellPoint(*day, today, tools::Time(9, 0));
    tidewell_test::Click(day->GetWindow(), at);
    tidewell_test::Click(day->GetWindow(), at, 2);
    TwEventFormularContent* event = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] {
        return (event = tidewell_test::EventFormShowing(window, std::u16string(title.View()).c_str())) != nullptr;
    }));
    (void)tidewell_test::Settle([] { return false; }, 300);
    auto* recurrence = dynamic_cast<FmxHTabControl*>(event->FindControl(UString(TwEventFormularContent::kRecurChoice)));
    ASSERT_NE(recurrence, nullptr);
    recurrence->SelectPage(1);  // daily: the most rows
    ASSERT_NO_FATAL_FAILURE(ExpectEveryPageReachable(*event, "event"));

    // The task form in the same pane.
    TwFrame* beamer = window.FindFrame(UString(TwFrame::kBeamer), TwFrame::kFindInChildren);
    ASSERT_NE(beamer, nullptr);
    beamer->OpenComponent(UString(u".component:tw/formular?calendaruid=&uid=t1&type=task"), UString(TwFrame::kBeamer),
                          false);
    TwItemFormularContent* task = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] { return (task = FormShowing(window, u"task")) != nullptr; }));
    (void)tidewell_test::Settle([] { return false; }, 300);
    ExpectEveryPageReachable(*task, "task");
}

// Double-clicks today's event in the week, as a user opens its form; the
// form once it shows, else null.
TwEventFormularContent* OpenTodaysForm(TwStandaloneWindow& window, TwDayView& day, const UString& title) {
    const gui::Point at = tidewell_test::CellPoint(day, tools::Date::Today(), tools::Time(9, 0));
    tidewell_test::Click(day.GetWindow(), at);
    tidewell_test::Click(day.GetWindow(), at, 2);
    TwEventFormularContent* form = nullptr;
    (void)tidewell_test::Settle([&] {
        return (form = tidewell_test::EventFormShowing(window, std::u16string(title.View()).c_str())) != nullptr;
    });
    return form;
}

// Each shown field of the page form shows lies whole in the window: none
// is cut off by the pane or scrolled out of it.
void ExpectShownPageWhole(TwEventFormularContent& form, const gui::Window& top) {
    FmxControl* chooser = form.FindControl(UString(TwScheduleItemFormularContent::kChooser));
    ASSERT_NE(chooser, nullptr);
    FmxControl* page = chooser->GetChild(form.GetShownPage());
    ASSERT_NE(page, nullptr);
    std::vector<FmxControl*> controls;
    ShownNamedControls(*page, controls);
    EXPECT_GE(controls.size(), 8u);
    for (FmxControl* control : controls) {
        const gui::test::Placement placed = gui::test::PlaceIn(control->PeekWindow(), top);
        const std::string name = binding::Narrow(control->GetName());
        ASSERT_FALSE(placed.whole.IsEmpty()) << name;
        EXPECT_TRUE(placed.shown.left == placed.whole.left && placed.shown.right == placed.whole.right &&
                    placed.shown.top == placed.whole.top && placed.shown.bottom == placed.whole.bottom)
            << name << " is cut off: " << placed.shown.top << ".." << placed.shown.bottom << " of "
            << placed.whole.top << ".." << placed.whole.bottom;
    }
}

TEST_F(TidewellFormPaneTest, TheFormOpensHighEnoughForItsFirstPageUntilTheUserMovesTheBar) {
    TwStandaloneWindow& window = *OpenStandalone();
    gui::Window top = window.GetWindow();
    top.SetPosSize(0, 0, 640, 480);
    TwDayView* day = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] { return (day = tidewell_test::WeekOf(window)) != nullptr; }));
    const tools::Date today = tools::Date::Today();
    const tools::Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    FillWeek(*window.GetLocalDataView().object, monday);
    const UString title = u"Visit " + std::u16string(1, static_cast<char16_t>(u'0' + (today - monday)));
    ASSERT_TRUE(tidewell_test::Settle([&] { return tidewell_test::WeekShows(*day, title); }));
    auto* frames = dynamic_cast<TwStandardFrameSet*>(window.GetComponent());
    ASSERT_NE(frames, nullptr);
    gui::SplitWindow split = frames->GetSplitWindow();
    const auto beamerHeight = [&] { return split.GetItemSize(TwStandardFrameSet::kBeamerItem); };
    auto* options =
        static_cast<TwRunningOptions*>(window.FindOptions(u"RunningOptions", TwFrame::OptionSlot::kHolder));
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->InspectorHeight, 0);

    // A small window: the form is higher than a strip, the view keeps its share.
    TwEventFormularContent* form = OpenTodaysForm(window, *day, title);
    ASSERT_NE(form, nullptr);
    const int32_t total = split.GetOutputSize().height;
    EXPECT_GT(beamerHeight(), TwStandardFrameSet::kUnfittedHeight);
    EXPECT_GE(total - beamerHeight() - gui::kSplitBarHeight, total * TwStandardFrameSet::kLeastViewPercent / 100);

    // A larger one, the pane shown again: the whole first page.
    RunCommand(window, TwStandardFrameSet::kBeamerCommand);
    ASSERT_FALSE(frames->IsBeamerShown());
    top.SetPosSize(0, 0, 1200, 990);
    RunCommand(window, TwStandardFrameSet::kBeamerCommand);
    ASSERT_TRUE(frames->IsBeamerShown());
    (void)tidewell_test::Settle([] { return false; }, 200);
    ASSERT_NO_FATAL_FAILURE(ExpectShownPageWhole(*form, top));
    EXPECT_EQ(options->InspectorHeight, 0);

    // The bar moved: that height is kept, whatever the form needs.
    const int32_t fitted = beamerHeight();
    ASSERT_TRUE(gui::test::MoveSplit(split, 0, 60));
    const int32_t chosen = beamerHeight();
    EXPECT_EQ(chosen, fitted - 60);
    EXPECT_EQ(options->InspectorHeight, chosen);
    RunCommand(window, TwStandardFrameSet::kBeamerCommand);
    RunCommand(window, TwStandardFrameSet::kBeamerCommand);
    EXPECT_EQ(beamerHeight(), chosen);
}

// The File menu's Print item of window: its menu and id; null when none.
std::pair<gui::Menu*, uint16_t> PrintItem(TwStandaloneWindow& window) {
    gui::Menu& bar = window.GetMenuBar().GetMenu();
    for (uint16_t pos = 0; pos < bar.GetItemCount(); ++pos) {
        gui::Menu* popup = bar.GetPopupMenuAt(pos);
        for (uint16_t at = 0; popup != nullptr && at < popup->GetItemCount(); ++at) {
            const uint16_t id = popup->GetItemId(at);
            if (id != 0 && popup->GetItemCommand(id) == ".rox:Print") return {popup, id};
        }
    }
    return {nullptr, 0};
}

TEST_F(TidewellFormPaneTest, FilePrintIsOfferedWhereverTheFocusIs) {
    TwStandaloneWindow& window = *OpenStandalone();
    gui::Window(window.GetWindow()).SetPosSize(0, 0, 1200, 900);
    TwDayView* day = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] { return (day = tidewell_test::WeekOf(window)) != nullptr; }));
    const tools::Date today = tools::Date::Today();
    const tools::Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    FillWeek(*window.GetLocalDataView().object, monday);
    const UString title = u"Visit " + std::u16string(1, static_cast<char16_t>(u'0' + (today - monday)));
    ASSERT_TRUE(tidewell_test::Settle([&] { return tidewell_test::WeekShows(*day, title); }));
    const auto [file, print] = PrintItem(window);
    ASSERT_NE(file, nullptr);
    // The menu follows the focus once its status update has come.
    const auto offered = [&, file = file, print = print](const char* where) {
        SCOPED_TRACE(where);
        EXPECT_TRUE(tidewell_test::Settle([&] { return file->IsItemEnabled(print); }));
    };
    offered("as the window opened");
    TwCombinedView* combined = tidewell_test::CombinedOf(window);
    ASSERT_NE(combined, nullptr);
    ASSERT_NE(combined->GetTaskBrowser(), nullptr);
    gui::test::MoveFocus(combined->GetTaskBrowser()->GetBrowseBox().GetWindow());
    offered("in the task list");
    ASSERT_NE(combined->GetCalendarControl(), nullptr);
    gui::test::MoveFocus(combined->GetCalendarControl()->GetWindow());
    offered("in the small calendar");
    TwEventFormularContent* form = OpenTodaysForm(window, *day, title);
    ASSERT_NE(form, nullptr);
    offered("in the week, the form open");
    FmxControl* field = form->FindControl(UString(u"Location"));
    ASSERT_NE(field, nullptr);
    gui::test::MoveFocus(field->PeekWindow());
    offered("in the form");
}

}  // namespace

namespace {

// A reminder set in the form, then a press on an empty slot of the week as
// the window system hands it over: leaving the form asks about the desktop
// shortcut while the button is still down, and the box takes the click on
// its Cancel; the release that follows ends no tracking left behind.
TEST_F(TidewellFormPaneTest, TheShortcutQuestionAfterAPressInTheWeekTakesAMouseClick) {
    TwStandaloneWindow& window = *OpenStandalone();
    TwDayView* day = nullptr;
    ASSERT_TRUE(tidewell_test::Settle([&] { return (day = tidewell_test::WeekOf(window)) != nullptr; }));
    const tools::Date today = tools::Date::Today();
    const tools::Date monday = today - static_cast<int32_t>(today.GetDayOfWeek());
    FillWeek(*window.GetLocalDataView().object, monday);
    const UString title = u"Visit " + std::u16string(1, static_cast<char16_t>(u'0' + (today - monday)));
    ASSERT_TRUE(tidewell_test::Settle([&] { return tidewell_test::WeekShows(*day, title); }));
    TwEventFormularContent* form = OpenTodaysForm(window, *day, title);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(tidewell_test::ChoosePage(form->GetWindow(), "Reminders"));
    FmxControl* remind = form->FindControl(UString(u"!ShowDialog"));
    ASSERT_NE(remind, nullptr);
    gui::test::MoveFocus(remind->GetWindow(true));
    ASSERT_EQ(gui::test::SetByName(form->GetWindow(), "!ShowDialog", "1"), "");
    (void)gui::test::TakeDialogLog();

    gui::test::ScriptDialog({"!Mouse=Cancel"});
    const gui::Point at = tidewell_test::CellPoint(*day, today, tools::Time(14, 0));
    const gui::Window week = day->GetWindow();
    gui::test::SendSystemMouse(week, gui::EventKind::kMouseButtonDown, at, gui::kMouseLeft);
    gui::test::MoveFocus(week);  // as the press does on a window that is active
    std::vector<gui::test::DialogRecord> asked;
    ASSERT_TRUE(tidewell_test::Settle([&] {
        for (gui::test::DialogRecord& record : gui::test::TakeDialogLog()) asked.push_back(record);
        return !asked.empty();
    }));
    ASSERT_EQ(asked.size(), 1u) << asked[0].outcome << "; " << asked[1].title << ": " << asked[1].outcome;
    EXPECT_EQ(asked[0].title, "Reminders");
    EXPECT_EQ(asked[0].outcome, "ended 0");  // Cancel answered it
    gui::test::SendSystemMouse(week, gui::EventKind::kMouseButtonUp, at, gui::kMouseLeft);
    EXPECT_FALSE(gui::IsTracking());
}

}  // namespace
