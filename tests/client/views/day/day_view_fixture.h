// A day view as the event-view component makes it over a local data view
// whose server records what it is sent (and refuses it on demand): a week
// from Monday, 700 pixels wide, with fixed text measures, and helpers for
// stored events and their places on the window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "client/frame/CDateList.h"
#include "client/session/TwClientDataView.h"
#include "client/views/common/TwEventViewComponent.h"
#include "client/views/day/RegisterDayView.h"
#include "client/views/day/TwDayView.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/gui/application.h"
#include "tests/client/browsers/item_browser_support.h"

namespace day_view_test {

using binding::UString;
using item_browser_test::Record;
using item_browser_test::Records;
using tools::Date;
using tools::DateTime;
using tools::Time;

// Thursday 7 May 2026; its week runs Monday 4 May to Sunday 10 May.
inline constexpr Date kThursday(20260507);

inline CDateList DateList(const std::vector<Date>& dates) {
    CDateList list(0, 5);
    for (Date date : dates) (void)list.Insert(date, list.Count());
    return list;
}

class DayViewFixture : public item_browser_test::ItemBrowserTest {
protected:
    // The hosting window is 700 pixels wide and height high.
    explicit DayViewFixture(int32_t height = 600) : height_(height) {}

    void SetUp() override {
        ItemBrowserTest::SetUp();
        RegisterDayView();
        TwClientSession::Get().GetOptions().FirstWeekDay = 1;
        hosting_ = gui::Window::Create(gui::WindowKind::kChild, frame_->GetWindow(), 0);
        hosting_.SetPosSize(0, 0, 700, height_);
        hosting_.Show();
        component_ = std::make_unique<TwEventViewComponent>(*frame_, hosting_, UString(u"dayview"),
                                                            frame_->GetLocalDataView());
    }
    void TearDown() override {
        component_.reset();
        hosting_.Destroy();
        UnregisterDayView();
        ItemBrowserTest::TearDown();
    }

    // The view in mode over dates (computed from the first with compute),
    // laid out with "000" 18 pixels wide in the event font, 21 in the hour
    // font, and 14-pixel lines; by default the week of Thursday.
    TwDayView& Start(uint16_t mode = 1, const std::vector<Date>& dates = {kThursday}, bool compute = true) {
        store_ = mode;
        component_->Setup(UString(u"cal"), &store_);
        component_->BuildView(DateList(dates), compute);
        TwDayView* view = View();
        EXPECT_NE(view, nullptr);
        Drain();
        view->SetTextMeasure({[view](const gui::Font& font, std::string_view) {
                                  return font == view->Grid().eventFont ? 18 : 21;
                              },
                              [](const gui::Font&) { return 14; }});
        return *view;
    }
    // The week of Thursday from 8:00, with records loaded and laid out.
    TwDayView& StartAtEight(std::initializer_list<Record> records) {
        TwDayView& view = Start();
        view.ScrollToTime(Time(8, 0));
        Load(view, records);
        return view;
    }
    TwDayView* View() { return dynamic_cast<TwDayView*>(component_->GetDayView()); }
    // A stored event as the server sends it, of busy type 3, that the user
    // may change.
    static Record Event(const char16_t* uid, DateTime start, DateTime end, bool allDay,
                        uint16_t type = TwClientDataView::kInsert) {
        Record record(uid, u"title", 3, type);
        record.Start(start);
        TwValueHolder value;
        InsertDateTime(value, end);
        record.Add(u"EndDate", value);
        InsertBool(value, allDay);
        record.Add(u"DayEvent", value);
        InsertUInt16(value, 3);
        record.Add(u"BusyType", value);
        return record;
    }
    // The records and the end of loading.
    void Receive(TwDayView& view, std::initializer_list<Record> records) {
        server_->Send(Records(records));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        RunUntil([&] { return view.IsDataLoaded() || std::chrono::steady_clock::now() > deadline; });
        ASSERT_TRUE(view.IsDataLoaded());
    }
    // The records, laid out for painting once loaded.
    void Load(TwDayView& view, std::initializer_list<Record> records) {
        Receive(view, records);
        if (view.IsDataLoaded()) view.PreparePaint();
    }
    static DateTime At(Date date, int32_t hour, int32_t minute = 0) { return DateTime(date, Time(hour, minute)); }

    // The middle of the day column of date, and the window y of a time.
    static int32_t ColumnX(const TwDayView& view, Date date) {
        const int32_t column = view.Grid().ColumnOfDate(date);
        const std::vector<int32_t>& x = view.Grid().columnX;
        return (x[static_cast<size_t>(column)] + x[static_cast<size_t>(column) + 1]) / 2;
    }
    static int32_t TimeY(const TwDayView& view, Time time) { return view.Grid().TimeToY(time) + view.GetOriginY(); }
    // The window point a third into the row that starts at time.
    static gui::Point InRow(const TwDayView& view, Date date, Time time) {
        return {ColumnX(view, date), TimeY(view, time) + view.Grid().rowHeight / 3};
    }

    // The values of the last update sent for the event.
    static bool SentDateTime(const TwPropertySetUpdate& update, const char16_t* name, DateTime& out) {
        for (uint16_t i = 0; i < update.Values.Count(); ++i) {
            const TwPropertyValue& value = *update.Values.At(i);
            if (value.PropertyName == UString(name)) return ExtractDateTime(value.Value, out);
        }
        return false;
    }

    int32_t height_;
    gui::Window hosting_;
    std::unique_ptr<TwEventViewComponent> component_;
    uint16_t store_ = 0;
};

}  // namespace day_view_test
