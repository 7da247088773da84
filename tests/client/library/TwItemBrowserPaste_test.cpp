// A vCalendar paste into an event browser of a schedule window goes the
// whole way: through the schedule manager's cursor into the window's local
// calendar, and the browser's cursor lands on the last event pasted once its
// row arrives; times without a zone are the calendar's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/browsers/TwEventBrowser.h"
#include "client/frame/CDateList.h"
#include "client/options/TwBrowserConfig.h"
#include "client/session/LocalDataView.h"
#include "client/views/day/TwDayView.h"
#include "core/items/TwResource.h"
#include "platform/gui/application.h"
#include "platform/gui/drop_data.h"
#include "tests/client/scripting/schedule_window_fixture.h"
#include "tests/client/session/tokyo_zone.h"
#include "tests/support/foreign_vcalendar.h"

namespace {

using binding::UString;

constexpr char kTwoEvents[] =
    "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:first\r\nDTSTART:20260105T100000Z\r\nDTEND:20260105T110000Z\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nSUMMARY:second\r\nDTSTART:20260106T100000Z\r\nDTEND:20260106T110000Z\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";

// Runs the GUI loop until done or ten seconds have passed; false then.
bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    gui::Application::RunUntil([&] { return done() || std::chrono::steady_clock::now() > deadline; });
    return done();
}

class ItemBrowserPasteTest : public schedule_test::ScheduleWindowFixture {
protected:
    void TearDown() override {
        browser_.reset();
        ScheduleWindowFixture::TearDown();
    }

    // Each case stored once, at its own UTC hour.
    void ExpectStoredAtTheirUtcHours(const std::vector<test_support::ForeignVCalendar>& cases) {
        std::map<std::string, schedule_test::Stored> byTitle;
        for (const schedule_test::Stored& stored : Read(true)) byTitle[stored.title] = stored;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(byTitle.count(c.what), 1u);
            EXPECT_EQ(byTitle[c.what].start, schedule_test::At(20260705, c.utcHour));
        }
    }

    std::unique_ptr<TwEventBrowser> browser_;
    TwBrowserConfig config_;
};

TEST_F(ItemBrowserPasteTest, AVCalendarPasteLandsInTheWindowsCalendarAndTheCursorOnTheLast) {
    TwStandaloneWindow& window = Window();
    LocalDataView* view = window.GetLocalDataView().object;
    ASSERT_NE(view, nullptr);
    const std::shared_ptr<const TwResource> user = view->GetUser();
    ASSERT_TRUE(user);
    const UString events(u"Client.Rights.Events");
    for (const char16_t* field : {u"Title", u"StartDate"}) {
        TwBrowserColumnConfig* column = config_.Columns.Append();
        column->Field = UString(field);
        column->Position = static_cast<uint16_t>(config_.Columns.Count() - 1);
        column->Width = 100;
    }
    const uint16_t flags = TwItemBrowser::GetCreationFlags(*view, events, user->Uid);
    browser_ = std::make_unique<TwEventBrowser>(window.GetWindow(), flags, window, events, user->Uid, config_);
    gui::Window box = browser_->GetBrowseBox().GetWindow();
    box.SetPosSize(0, 0, 500, 300);
    box.Show();
    browser_->Reinitialise();
    ASSERT_TRUE(RunUntil([&] { return !browser_->IsLoading(); }));
    ASSERT_EQ(browser_->GetRowModel()->GetRowCount(), 0);

    const gui::DropData pasted{{gui::DropEntry{gui::RegisterFormat(gui::kVCalendarFormat), kTwoEvents, {}}}, {}};
    ASSERT_TRUE(browser_->PasteVCalendar(pasted));
    const UString last = browser_->GetReselectKey();
    ASSERT_FALSE(last.IsEmpty());
    ASSERT_TRUE(RunUntil([&] { return browser_->GetRowModel()->GetRowCount() == 2; }));
    EXPECT_EQ(browser_->GetRowKey(static_cast<uint16_t>(browser_->GetBrowseBox().GetCurRow())), last);

    std::vector<std::string> titles;
    for (const schedule_test::Stored& stored : Read(true)) titles.push_back(stored.title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"first", "second"}));
}

// A pasted or dropped calendar's times without a zone are the calendar's
// own: the window shows Tokyo time.
TEST_F(ItemBrowserPasteTest, TimesWithoutAZoneAreTheCalendarsLocalTime) {
    TwStandaloneWindow& window = Window();
    LocalDataView* view = window.GetLocalDataView().object;
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(test_support::ShowInTokyoTime(*view));
    const std::shared_ptr<const TwResource> user = view->GetUser();
    ASSERT_TRUE(user);
    const UString events(u"Client.Rights.Events");
    const uint16_t flags = TwItemBrowser::GetCreationFlags(*view, events, user->Uid);
    browser_ = std::make_unique<TwEventBrowser>(window.GetWindow(), flags, window, events, user->Uid, config_);
    const std::vector<test_support::ForeignVCalendar> cases = test_support::ForeignVCalendars();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const gui::DropData pasted{
            {gui::DropEntry{gui::RegisterFormat(gui::kVCalendarFormat), test_support::ForeignVCalendarText(c), {}}}, {}};
        EXPECT_TRUE(browser_->PasteVCalendar(pasted));
    }
    ExpectStoredAtTheirUtcHours(cases);
}

// Dropped or pasted on the window's calendar view, the same texts land where
// a browser's paste puts them, as File > Import and a mail do (their tests
// read the same table): times without a zone are the calendar's own.
TEST_F(ItemBrowserPasteTest, TimesWithoutAZoneDroppedOnTheCalendarViewAreTheCalendarsLocalTime) {
    TwStandaloneWindow& window = Window();
    LocalDataView* view = window.GetLocalDataView().object;
    ASSERT_NE(view, nullptr);
    ASSERT_NO_FATAL_FAILURE(test_support::ShowInTokyoTime(*view));
    // A week over the day, as the window's component makes it.
    CDateList dates(0, 5);
    (void)dates.Insert(tools::Date(20260705), 0);
    TwDayView calendar(window, window.GetWindow(), gui::kStyleHidden, window.GetLocalDataView(), window.GetCalendarUid(),
                       dates, 0, false);
    const std::vector<test_support::ForeignVCalendar> cases = test_support::ForeignVCalendars();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = std::make_shared<gui::DropData>();
        data->entries.push_back({gui::RegisterFormat(gui::kVCalendarFormat), test_support::ForeignVCalendarText(c), {}});
        EXPECT_TRUE(calendar.InsertVCalendarData(gui::DropEvent(data, gui::kDropCopy, false, gui::kDropCopy)));
    }
    ExpectStoredAtTheirUtcHours(cases);
}

}  // namespace
