// The month view as the event-view component makes it, for the tests of
// the view and its sheet: Monday first, options the frames hand the view,
// and the dates of a view as plain numbers.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "client/browsers/TwCalendarControl.h"
#include "client/frame/CDateList.h"
#include "client/options/TwEventStyleOptions.h"
#include "client/options/TwSmallCalendarOptions.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/month/RegisterMonthView.h"
#include "client/views/month/TwMonthView.h"
#include "tests/client/browsers/item_browser_support.h"

namespace month_view_test {

using binding::UString;
using item_browser_test::ItemBrowserTest;
using tools::Date;

// Turns the view's and the calendar's dates into plain integers and runs a month view inside a
// real component, so that tests can compare short lists of numbers. SetUp makes the child window
// and a first component; a test may then call AttachCalendar and UseOptions, and Start builds the
// view from what was set. The fixture owns the options, the calendar and the mode value, and hands
// out their addresses.
inline CDateList DateList(std::initializer_list<uint32_t> values) {
    CDateList list(0, 5);
    for (uint32_t v : values) (void)list.Insert(Date(v), list.Count());
    return list;
}

inline std::vector<uint32_t> Shown(const TwMonthView& view) {
    std::vector<uint32_t> out;
    for (Date date : view.sheet.GetShownDates()) out.push_back(date.GetDate());
    return out;
}

// Steps through the shown dates by cellsPerRow: 14 dates in rows of 7 give the dates at indexes 0
// and 7. The step must be above zero.
inline std::vector<uint32_t> RowStarts(const TwMonthView& view) {
    std::vector<uint32_t> out;
    const std::vector<uint32_t> shown = Shown(view);
    for (size_t i = 0; i < shown.size(); i += static_cast<size_t>(view.sheet.cellsPerRow)) out.push_back(shown[i]);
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
        // Destroys the old component before the new one is constructed, so that two never share
        // hosting_; assignment alone would construct first.
        component_.reset();
        component_ = std::make_unique<TwEventViewComponent>(*frame_, hosting_, UString(u"monthview"),
                                                            frame_->GetLocalDataView());
        // Null until AttachCalendar has run; a component made after that gets the same calendar.
        component_->SetCalendarControl(calendar_.get());
    }
    // A small calendar the component hands its views from now on.
    TwCalendarControl& AttachCalendar() {
        small_.ShowWeekNumbers = 0;
        small_.ShowEvents = 0;
        calendar_ = std::make_unique<TwCalendarControl>(*frame_, UString(u"BusyDays.Client.Rights.Events"), UString(),
                                                        &small_);
        component_->SetCalendarControl(calendar_.get());
        return *calendar_;
    }
    // Needs AttachCalendar first, because calendar_ is dereferenced.
    std::vector<uint32_t> CalendarSelection() const {
        CDateList dates(0, 5);
        calendar_->GetSelectedDates(dates);
        std::vector<uint32_t> out;
        for (Date date : dates.Dates()) out.push_back(date.GetDate());
        return out;
    }
    void TearDown() override {
        // The component goes first, since it was given the calendar's raw pointer and the hosting
        // window.
        component_.reset();
        calendar_.reset();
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
        // Replaces the whole list, so weeks from an earlier call are dropped and a call without
        // arguments leaves none.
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
    TwSmallCalendarOptions small_;
    std::unique_ptr<TwCalendarControl> calendar_;
    // Start passes its address to the component. Being declared after component_, it would be
    // destroyed before it, but TearDown has already reset the component by then.
    uint16_t store_ = 0;
};

}  // namespace month_view_test
