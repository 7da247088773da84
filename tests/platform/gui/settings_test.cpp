// Settings: fixed style and locale under the test hooks, and international
// settings taken from a locale and formatting dates and times with it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gui/application.h"
#include "platform/gui/international.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"

namespace {

// Checks the settings a program reads at run time: the style, the international settings, and the
// dates and times a locale formats. SetUp turns the test hooks on before each test of the fixture,
// so the settings read there are fixed ones and not the machine's own. The test of the time before
// the start stays outside the fixture, as it must find a process in which nothing has run. The
// locale tests build their settings with International::OfLocale and format through them.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { gui::test::Enable(); }
};

// Code may ask for the style before anything started the application:
// it gets the defaults. Run in a fresh process, where nothing started it.
TEST(SettingsBeforeStartTest, StyleIsTheDefaultBeforeTheApplicationStarts) {
    // The threadsafe style runs the test program anew for the child instead of only forking it. A
    // plain fork would inherit an application that an earlier test in this process had started,
    // and IsStarted would then be true.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failed EXPECT inside the child would not reach the parent, so the child folds its checks
    // into one flag and tells it by exit code: 0 when all hold, 1 otherwise.
    EXPECT_EXIT(
        {
            const gui::StyleSettings s = gui::Settings::GetStyle();
            const gui::StyleSettings f = gui::Settings::FixedStyle();
            const bool fine = !gui::Application::IsStarted() && s.face == f.face && s.highlight == f.highlight &&
                              s.scrollBarSize == f.scrollBarSize && gui::Settings::GetScrollBarSize() == f.scrollBarSize;
            std::_Exit(fine ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(SettingsTest, StyleIsTheFixedOneUnderTheHooks) {
    const gui::StyleSettings s = gui::Settings::GetStyle();
    const gui::StyleSettings f = gui::Settings::FixedStyle();
    // The wanted colours are written out and not taken from FixedStyle, so a change to the fixed
    // style itself shows up here too.
    const struct {
        const char* role;
        gui::Color got;
        gui::Color want;
    } kRoles[] = {
        {"face", s.face, 0xE0E0E0},
        {"face text", s.faceText, 0x000000},
        {"light", s.light, 0xFFFFFF},
        {"shadow", s.shadow, 0x808080},
        {"dark", s.dark, 0x404040},
        {"band", s.band, 0xF0F0F0},
        {"band text", s.bandText, 0x000000},
        {"field", s.field, 0xFFFFFF},
        {"field text", s.fieldText, 0x000000},
        {"highlight", s.highlight, 0x3060C0},
        {"highlight text", s.highlightText, 0xFFFFFF},
        {"inactive selection", s.inactiveSelection, 0xC0C0C0},
        {"inactive selection text", s.inactiveSelectionText, 0x000000},
    };
    for (const auto& r : kRoles) {
        // All roles share one EXPECT line; the trace says which of them differed.
        SCOPED_TRACE(r.role);
        EXPECT_EQ(r.got, r.want);
    }
    EXPECT_EQ(s.scrollBarSize, 14);
    EXPECT_EQ(gui::Settings::GetScrollBarSize(), f.scrollBarSize);
    EXPECT_EQ(s.doubleClickTime, 400u);
    EXPECT_EQ(s.doubleClickDistance, 5);
}

TEST_F(SettingsTest, InternationalSettingsAreTheFixedLocalesUnderTheHooks) {
    const gui::International i = gui::Settings::GetInternational();
    EXPECT_EQ(i.locale, "en_GB");
    // Weekdays count from 0 for Monday, as GetDayName(0, true) below shows, so 0 here is a week
    // starting on Monday and the 6 of en_US further down is Sunday.
    EXPECT_EQ(i.firstWeekday, 0);
    EXPECT_EQ(i.weekCountStart, gui::kWeekFirstWithFourDays);
    EXPECT_TRUE(i.clock24);
    EXPECT_EQ(i.order, gui::DateOrder::kDayMonthYear);
    EXPECT_EQ(i.dateSeparator, "/");
    EXPECT_EQ(i.timeSeparator, ":");
    EXPECT_EQ(i.weekdaySeparator, ", ");
    EXPECT_EQ(i.monthSeparator, " ");
    EXPECT_EQ(i.GetDayName(0, true), "Monday");
    EXPECT_EQ(i.GetDayName(6, false), "Sun");
    // Days run from 0 to 6 but months from 1 to 12, so 7 and 0 are the nearest values outside each
    // range. Both give an empty name.
    EXPECT_EQ(i.GetDayName(7, true), "");
    EXPECT_EQ(i.GetMonthName(12, true), "December");
    EXPECT_EQ(i.GetMonthName(0, false), "");
}

// Each locale's own clock, order and separators; a copy keeps a changed week start.
TEST_F(SettingsTest, LocalesGiveTheirOwnFormats) {
    // Day and month have one digit each, which brings out the padding: en_GB writes 07/03/2026,
    // en_US 3/7/26.
    const tools::Date date(2026, 3, 7);
    const struct {
        const char* locale;
        uint16_t firstWeekday;
        bool clock24;
        gui::DateOrder order;
        const char* shortDate;
        const char* longDate;
        const char* morning;
        const char* evening;
    } kCases[] = {
        {"en_GB", 0, true, gui::DateOrder::kDayMonthYear, "07/03/2026", "7 March 2026", "09:05", "21:30:15"},
        {"en_US", 6, false, gui::DateOrder::kMonthDayYear, "3/7/26", "March 7, 2026", "9:05 AM", "9:30:15 PM"},
        {"de_DE", 0, true, gui::DateOrder::kDayMonthYear, "07.03.26", "7. März 2026", "09:05", "21:30:15"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.locale);
        const gui::International i = gui::International::OfLocale(c.locale);
        EXPECT_EQ(i.firstWeekday, c.firstWeekday);
        EXPECT_EQ(i.clock24, c.clock24);
        EXPECT_EQ(i.order, c.order);
        EXPECT_EQ(i.FormatDate(date, false), c.shortDate);
        EXPECT_EQ(i.FormatDate(date, true), c.longDate);
        // The flag asks for seconds. Without it they are dropped, not rounded: 9:05:59 stays
        // 09:05.
        EXPECT_EQ(i.FormatTime(tools::Time(9, 5, 59), false), c.morning);
        EXPECT_EQ(i.FormatTime(tools::Time(21, 30, 15), true), c.evening);
    }
    gui::International copy = gui::Settings::GetInternational();
    copy.firstWeekday = 6;
    // The settings are read again after the copy was changed to 6; a 0 shows that the change did
    // not reach what later callers get.
    EXPECT_EQ(gui::Settings::GetInternational().firstWeekday, 0);
}

TEST_F(SettingsTest, FormattingEdgesGiveSafeTexts) {
    const gui::International i = gui::International::OfLocale("en_US");
    EXPECT_EQ(i.FormatDate(tools::Date(2026, 4, 31), false), "");  // not a real day
    // Hour 24 wraps to hour 0, which a 12-hour clock writes as 12 AM. Noon in the next line is the
    // other special case: 12 stays 12 and turns to PM.
    EXPECT_EQ(i.FormatTime(tools::Time(24, 0), false), "12:00 AM");
    EXPECT_EQ(i.FormatTime(tools::Time(12, 0), false), "12:00 PM");
    // Text in single quotes is copied as it stands, without the quotes, while dddd, d and MMM
    // become the full weekday, the day and the short month.
    EXPECT_EQ(i.Format("dddd, 'week' d MMM", tools::Date(2026, 12, 14), tools::Time()), "Monday, week 14 Dec");
    // Two odd inputs at once: a negative time is written without its sign, and a quote that is
    // never closed runs to the end of the pattern.
    EXPECT_EQ(i.Format("HH:mm 'unclosed", tools::Date(), tools::Time(-13000000)), "13:00 unclosed");
}

}  // namespace
