// The month view as the event-view component makes it (Monday first): its
// window and children, the scroll period, showing, going to and removing
// weeks, and what its end writes back and takes off the chain.
#include "client/views/month/TwMonthView.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "client/frame/CDateList.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/month/RegisterMonthView.h"
#include "tests/client/browsers/item_browser_support.h"

namespace {

using binding::UString;
using item_browser_test::ItemBrowserTest;
using tools::Date;

CDateList DateList(std::initializer_list<uint32_t> values) {
    CDateList list(0, 5);
    for (uint32_t v : values) (void)list.Insert(Date(v), list.Count());
    return list;
}

std::vector<uint32_t> Shown(const TwMonthView& view) {
    std::vector<uint32_t> out;
    for (Date date : view.layout.GetShownDates()) out.push_back(date.GetDate());
    return out;
}

std::vector<uint32_t> RowStarts(const TwMonthView& view) {
    std::vector<uint32_t> out;
    const std::vector<uint32_t> shown = Shown(view);
    for (size_t i = 0; i < shown.size(); i += static_cast<size_t>(view.layout.cellsPerRow)) out.push_back(shown[i]);
    return out;
}

class MonthViewTest : public ItemBrowserTest {
protected:
    void SetUp() override {
        ItemBrowserTest::SetUp();
        RegisterMonthView();
        TwClientSession::Get().GetOptions().FirstWeekDay = 1;
        hosting_ = gui::Window::Create(gui::WindowKind::kChild, frame_->GetWindow(), 0);
        hosting_.SetPosSize(0, 0, 700, 400);
        hosting_.Show();
        NewComponent();
    }
    void NewComponent() {
        component_.reset();
        component_ = std::make_unique<TwEventViewComponent>(*frame_, hosting_, UString(u"monthview"),
                                                            frame_->GetLocalDataView());
    }
    void TearDown() override {
        component_.reset();
        hosting_.Destroy();
        frame_->SetOptionHolder(nullptr);
        UnregisterMonthView();
        ItemBrowserTest::TearDown();
    }

    // Options the frames hand the view from now on: every weekday, the
    // multi-week set holding the given weeks.
    TwEventViewOptions& UseOptions(std::initializer_list<uint32_t> weeks = {}) {
        style_.EventViewOptions.WeekDays = 0x7F;
        TwViewDateObjectList list;
        for (uint32_t week : weeks) list.Append()->Date = week;
        style_.MonthViewOptionsMultiWeek.DateList = list;
        frame_->SetOptionHolder(&style_);
        return style_.EventViewOptions;
    }
    TwMonthView& Start(uint16_t mode, const CDateList& dates, bool align = true) {
        store_ = mode;
        component_->Setup(UString(u"cal"), &store_);
        component_->BuildView(dates, align);
        auto* view = dynamic_cast<TwMonthView*>(component_->GetMonthView());
        EXPECT_NE(view, nullptr);
        Drain();
        return *view;
    }

    TwEventStyleOptions style_;
    gui::Window hosting_;
    std::unique_ptr<TwEventViewComponent> component_;
    uint16_t store_ = 0;
};

TEST_F(MonthViewTest, BuiltAsTheComponentBuildsIt) {
    TwMonthView& view = Start(2, DateList({20210210}));
    EXPECT_EQ(view.vScrollBar.bar.GetStyle(), 0x102000u);
    EXPECT_EQ(view.prevButton.GetStyle(), 0xC00200u);
    EXPECT_EQ(view.nextButton.GetStyle(), 0xC00200u);
    EXPECT_EQ(view.layout.viewKind, 2);
    EXPECT_EQ(view.layout.compressVertically, 1);
    EXPECT_EQ(view.layout.rowCount, 4);  // February 2021 starts on a Monday
    EXPECT_EQ(view.GetShownDateList().At(0), Date(20210201));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));
    // Without view options the period is the default and nothing is kept.
    EXPECT_EQ(view.viewOptions, nullptr);
    EXPECT_EQ(view.vScrollBar.rangeInMonths, 12u);
}

TEST_F(MonthViewTest, TheScrollRangeCoversThePeriodLessTheShownWeeks) {
    struct Case {
        uint32_t firstWeek;
        uint32_t storedMonths;
        uint32_t months;
        int32_t rangeMax;
    };
    // Six weeks from the first: a quarter of 14 weeks leaves 8 to scroll,
    // one of 13 weeks all but the last.
    const Case cases[] = {
        {20210104, 3, 3, 8},
        {20240101, 3, 3, 12},
        {20240101, 5000, 12, 47},  // a stored period past reach reads as a year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstWeek);
        const Date first(c.firstWeek);
        UseOptions({first.GetDate(), (first + 7).GetDate(), (first + 14).GetDate(), (first + 21).GetDate(),
                    (first + 28).GetDate(), (first + 35).GetDate()})
            .ScrollBarRangeInMonths = c.storedMonths;
        TwMonthView& view = Start(4, DateList({c.firstWeek}), false);
        EXPECT_EQ(view.layout.rowCount, 6);
        EXPECT_EQ(view.vScrollBar.rangeInMonths, c.months);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMin(), 0);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMax(), c.rangeMax);
        // A period past the bar's reach changes nothing.
        const int32_t before = view.vScrollBar.bar.GetRangeMax();
        view.SetScrollRange(5000, false);
        EXPECT_EQ(view.vScrollBar.rangeInMonths, c.months);
        EXPECT_EQ(view.vScrollBar.bar.GetRangeMax(), before);
        NewComponent();
    }
}

TEST_F(MonthViewTest, ShowDatesTakesTheWeeksInOrderAndAnEmptyListKeepsThem) {
    UseOptions({20210104});
    TwMonthView& view = Start(4, DateList({20210104}), false);
    view.ShowDates(DateList({20210120, 20210105, 20210121}));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
    view.ShowDates(CDateList(0, 5));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
}

TEST_F(MonthViewTest, GotoDateShowsItsMonthWithTheCursorOnIt) {
    TwMonthView& view = Start(2, DateList({20210210}));
    view.GotoDate(Date(20210515));
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210426));
    EXPECT_EQ(view.layout.GetLastShownDate(), Date(20210606));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210515));
    view.GotoDate(Date(20211340));  // not a date
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210426));
}

TEST_F(MonthViewTest, BringingAHiddenWeekdayIntoViewShowsItsMonth) {
    UseOptions({20210104}).WeekDays = 0x1F;  // Monday to Friday
    TwMonthView& view = Start(4, DateList({20210104}), false);
    view.BringDateIntoView(tools::DateTime(Date(20210210), tools::Time(9, 0)), true);
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210208}));
    view.BringDateIntoView(tools::DateTime(Date(20210213), tools::Time(9, 0)), true);  // a Saturday
    EXPECT_EQ(view.layout.viewKind, 2);
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210201));
    EXPECT_EQ(view.layout.rowCount, 4);
    EXPECT_EQ(store_, 2);
}

TEST_F(MonthViewTest, SundayFirstTurnsVerticalCompressionHorizontalAndKeepsTheMonth) {
    TwMonthView& view = Start(2, DateList({20210210}));
    ASSERT_EQ(view.layout.compressVertically, 1);
    view.FirstWeekdayChanged(0, TwMonthGrid::kSunday);
    EXPECT_EQ(view.layout.compressVertically, 0);
    EXPECT_EQ(view.layout.compressHorizontally, 1);
    EXPECT_EQ(view.layout.GetFirstShownDate(), Date(20210131));
    EXPECT_EQ(view.layout.GetLastShownDate(), Date(20210306));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210210));
}

TEST_F(MonthViewTest, RemovingAWeekLeavesTheOthersAndTheCursorNearby) {
    UseOptions({20210104});
    TwMonthView& single = Start(4, DateList({20210104}), false);
    single.RemoveWeekOfDate(Date(20210106));
    EXPECT_EQ(RowStarts(single), (std::vector<uint32_t>{20210104}));
    NewComponent();

    UseOptions({20210104, 20210111, 20210118});
    TwMonthView& view = Start(4, DateList({20210104}), false);
    ASSERT_EQ(view.layout.rowCount, 3);
    view.layout.SelectDateRange(Date(20210113), Date(20210113));
    view.RemoveWeekOfDate(Date(20210113));
    EXPECT_EQ(RowStarts(view), (std::vector<uint32_t>{20210104, 20210118}));
    tools::DateTime cursor;
    view.GetCursorDateTime(cursor);
    EXPECT_EQ(cursor.GetDate(), Date(20210110));  // the last shown day before it
}

TEST_F(MonthViewTest, ItsEndKeepsTheWeeksAndThePeriodAndLeavesTheChain) {
    UseOptions({20210104, 20210118}).ScrollBarRangeInMonths = 24;
    const size_t chain = component_->GetChain().GetCount();
    TwMonthView& view = Start(4, DateList({20210104}), false);
    EXPECT_EQ(component_->GetChain().GetCount(), chain + 1);
    view.ShowDates(DateList({20210301, 20210315, 20210329}));
    // Away to the day mode, which has no maker here: the month view goes.
    component_->SetViewModeValue(0);
    component_->BuildView(DateList({20210301}), true);
    Drain();
    EXPECT_EQ(component_->GetMonthView(), nullptr);
    EXPECT_EQ(component_->GetChain().GetCount(), chain);
    std::vector<uint32_t> stored;
    for (uint16_t i = 0; i < style_.MonthViewOptionsMultiWeek.DateList.Count(); ++i)
        stored.push_back(style_.MonthViewOptionsMultiWeek.DateList.At(i)->Date);
    EXPECT_EQ(stored, (std::vector<uint32_t>{20210301, 20210315, 20210329}));
    EXPECT_EQ(style_.EventViewOptions.ScrollBarRangeInMonths, 24u);
}

}  // namespace
