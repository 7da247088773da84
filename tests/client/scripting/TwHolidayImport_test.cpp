// The holiday macro: a vCalendar file of holidays picked by the user goes
// into the calendar of the window that last had the focus, each holiday an
// all-day event over its days.
#include "client/scripting/TwHolidayImport.h"

#include <gtest/gtest.h>

#include <map>

#include "client/scripting/TwMacroRegistry.h"
#include "platform/gui/file_dialog.h"
#include "schedule_window_fixture.h"

namespace {

using binding::UString;
using schedule_test::At;
using schedule_test::Stored;

// Runs the holiday macro by its address through the macro registry and reads the stored events
// back, and checks the all-day rewrite by itself on parsed text. The macro looks for the last
// focused window first, then asks for a file, so a test sets the window and prepares the dialog's
// answer before the run. What came of a run is seen in the message boxes, the dialog log and the
// calendar, as Run returns true in each case here.
const UString kAddress(u"macro://#Schedule.CalendarMain.CalGuidewrightTable");

class TwHolidayImportTest : public schedule_test::ScheduleWindowFixture {
protected:
    // Taking the log empties it, so each call gives the boxes since the last.
    std::vector<uint16_t> Boxes() {
        std::vector<uint16_t> ids;
        for (const auto& box : gui::test::TakeMessageBoxLog()) ids.push_back(box.resId);
        return ids;
    }
};

TEST_F(TwHolidayImportTest, HolidaysBecomeAllDayEventsOfTheFocusedWindow) {
    TwLastFocusedWindow::Set(Window());
    // Dates only: one with its end on the same day, one without an end.
    const std::string file = File("holidays.vcs",
                                  "BEGIN:VCALENDAR\r\nVERSION:1.0\r\n"
                                  "BEGIN:VEVENT\r\nSUMMARY:New Year\r\n"
                                  "DTSTART:20270101\r\nDTEND:20270101\r\nEND:VEVENT\r\n"
                                  "BEGIN:VEVENT\r\nSUMMARY:Christmas\r\nDTSTART:20271225\r\nEND:VEVENT\r\n"
                                  "END:VCALENDAR\r\n");
    gui::test::AnswerFileDialog(file);
    ASSERT_TRUE(TwMacroRegistry::Get().Run(kAddress));
    const auto dialogs = gui::test::TakeFileDialogLog();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].filter, binding::Narrow(TwResId(TwHolidayImport::kFileType).LoadUString()) + " (*.vcs)");
    const auto boxes = gui::test::TakeMessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].resId, TwHolidayImport::kAdded);
    EXPECT_NE(boxes[0].text.find('2'), std::string::npos) << boxes[0].text;

    std::map<std::string, Stored> byTitle;
    for (const Stored& s : Read(true)) byTitle[s.title] = s;
    ASSERT_EQ(byTitle.size(), 2u);
    // The end is the midnight after the last day. New Year names the same day as start and end in
    // the file and Christmas has no end, yet each is stored as one full day.
    const struct {
        const char* title;
        uint32_t first, next;
    } want[] = {{"New Year", 20270101, 20270102}, {"Christmas", 20271225, 20271226}};
    for (const auto& w : want) {
        SCOPED_TRACE(w.title);
        const Stored& s = byTitle[w.title];
        EXPECT_TRUE(s.dayEvent);
        EXPECT_EQ(s.start, At(w.first));
        EXPECT_EQ(s.end, At(w.next));
    }
}

// An end at midnight closes the event there, and an end with a time of day moves to the next
// midnight: 26 December 12:00 becomes the 27th. An end missing, equal to the start's day or before
// it gives one day. The start loses its time of day.
TEST(TwHolidayImportDays, EachEventCoversTheDaysItsDatesName) {
    const struct {
        const char* dates;
        const char* start;
        const char* end;
    } cases[] = {
        {"DTSTART:20271225", "20271225T000000Z", "20271226T000000Z"},
        {"DTSTART:20271225\r\nDTEND:20271226", "20271225T000000Z", "20271226T000000Z"},  // the day after
        {"DTSTART:20271225\r\nDTEND:20271227", "20271225T000000Z", "20271227T000000Z"},
        {"DTSTART:20271225T090000\r\nDTEND:20271225T170000", "20271225T000000Z", "20271226T000000Z"},
        {"DTSTART:20271225T090000Z\r\nDTEND:20271226T120000Z", "20271225T000000Z", "20271227T000000Z"},
        {"DTSTART:20271225\r\nDTEND:20271201", "20271225T000000Z", "20271226T000000Z"},  // an end before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dates);
        TwVCalendar exchange;
        const std::string text =
            std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n") + c.dates + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        ASSERT_TRUE(exchange.ParseMemory(text.data(), static_cast<uint32_t>(text.size())));
        EXPECT_EQ(TwHolidayImport::MakeAllDay(exchange), 1u);
        const TwVNode* event = exchange.GetObjects()[0]->FindProperty("VEVENT");
        ASSERT_NE(event, nullptr);
        // MakeAllDay changes the parsed event in place, so DTEND must be found even where the text
        // had none.
        std::string start, end, day;
        ASSERT_TRUE(TwVCObjects::GetNarrowText(*event->FindProperty("DTSTART"), start));
        ASSERT_TRUE(TwVCObjects::GetNarrowText(*event->FindProperty("DTEND"), end));
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
        binding::UString flag;
        EXPECT_TRUE(TwVCObjects::GetPropertyString("X-DAYEVENT", *event, flag));
        EXPECT_EQ(flag, UString(u"TRUE"));
    }
}

TEST_F(TwHolidayImportTest, NothingIsAddedWithoutAFileOrItsEvents) {
    TwLastFocusedWindow::Set(Window());
    // Cancelled.
    ASSERT_TRUE(TwMacroRegistry::Get().Run(kAddress));
    // No answer was prepared, which the dialog takes as a cancel; the macro then stays silent.
    EXPECT_TRUE(Boxes().empty());
    // A calendar of tasks only, and one whose event has no date.
    for (const char* text : {"BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VTODO\r\nSUMMARY:Chore\r\nEND:VTODO\r\n"
                             "END:VCALENDAR\r\n",
                             "BEGIN:VCALENDAR\r\nVERSION:1.0\r\nBEGIN:VEVENT\r\nSUMMARY:Someday\r\nEND:VEVENT\r\n"
                             "END:VCALENDAR\r\n"}) {
        gui::test::AnswerFileDialog(File("none.vcs", text));
        ASSERT_TRUE(TwMacroRegistry::Get().Run(kAddress));
        EXPECT_EQ(Boxes(), std::vector<uint16_t>{TwHolidayImport::kNoEvents});
    }
    // Events and tasks are both read, so the to-do of the first file must not have come in as a
    // task either.
    EXPECT_TRUE(Read(true).empty());
    EXPECT_TRUE(Read(false).empty());
}

TEST_F(TwHolidayImportTest, TheWindowThatTookTheFocusIsFoundWhileItLives) {
    TwStandaloneWindow& window = Window();
    ASSERT_TRUE(TwMacroRegistry::Get().Run(kAddress));
    EXPECT_EQ(Boxes(), std::vector<uint16_t>{TwHolidayImport::kNoWindow});
    // Without a window the macro gives up before it asks for a file.
    EXPECT_TRUE(gui::test::TakeFileDialogLog().empty());

    gui::Event focus;
    focus.kind = gui::EventKind::kFocusIn;
    focus.source = window.GetWindow();
    (void)window.Notify(focus);
    EXPECT_EQ(TwLastFocusedWindow::Get(), &window);
    TwStandaloneWindow::Delete(window);
    // The fixture still holds the deleted window, so its pointer is cleared here; otherwise it
    // would dangle.
    window_ = nullptr;
    EXPECT_EQ(TwLastFocusedWindow::Get(), nullptr);
}

}  // namespace
