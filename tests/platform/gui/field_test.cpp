// Numeric, date and time fields: refused entries keep the value and beep,
// nothing wraps, and the date field's calendar follows its settings.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/gui/date_field.h"
#include "platform/gui/numeric_field.h"
#include "platform/gui/settings.h"
#include "platform/gui/test_hooks.h"
#include "platform/gui/time_field.h"
#include "platform/gui/window.h"
#include "platform/gui/window_handler.h"

namespace {

// Drives numeric, date and time fields by three routes: the program's setters, Enter with a whole
// text, and single key events ended by Return or a change of focus. Each test makes its fields
// under the fixture's top window and compares value, text, beep count, edited mark or notices
// around a step. Where a table of entries is walked, a known date or time is set before each one,
// so a refusal shows as that value still standing. Test mode is enabled before the window is made.
class FieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::Enable();
        top_ = gui::Window::Create(gui::WindowKind::kTop, gui::Window(), 0);
    }
    void TearDown() override { top_.Destroy(); }

    gui::Window top_;
};

TEST_F(FieldTest, ANumberOutsideTheRangeIsRefusedKeptAndBeeped) {
    gui::NumericField field = gui::NumericField::Create(top_, 0);
    field.SetMin(0);
    field.SetMax(65535);
    ASSERT_TRUE(field.SetValue(123));

    // The counter is not reset here, so the later checks are relative to this reading.
    uint32_t beeps = gui::test::GetBeepCount();
    // 70000 is above the maximum of 65535: the field drops the new text and shows its value, 123,
    // again.
    EXPECT_FALSE(field.Enter("70000"));
    EXPECT_EQ(field.GetValue(), 123);
    EXPECT_EQ(field.GetText(), "123");
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);

    EXPECT_FALSE(field.SetValue(70000));  // the program's value too, without a beep
    EXPECT_FALSE(field.SetValue(-1));
    EXPECT_EQ(field.GetValue(), 123);
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);

    // Blanks around the number are ignored, and the maximum itself is still in range.
    EXPECT_TRUE(field.Enter(" 65535 "));
    EXPECT_EQ(field.GetValue(), 65535);
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);
}

// Types text into window and presses Return, as a user would.
void Type(const gui::Window& window, const std::string& text) {
    for (char c : text) {
        // Digits carry a key code as well as their character: '7' gives kKey0 + 7, which needs the
        // digit codes to be consecutive. Any other character is sent with code 0 and counts by its
        // character alone.
        const uint16_t code = c >= '0' && c <= '9' ? static_cast<uint16_t>(gui::kKey0 + (c - '0')) : 0;
        gui::test::SendKey(window, code, static_cast<char32_t>(c));
    }
    gui::test::SendKey(window, gui::kKeyReturn);
}

TEST_F(FieldTest, TypedEntriesAreTakenOnReturnOrRefusedWithABeep) {
    gui::NumericField field = gui::NumericField::Create(top_, 0);
    field.SetMin(0);
    field.SetMax(65535);
    const uint32_t beeps = gui::test::GetBeepCount();
    Type(field, "123");
    EXPECT_EQ(field.GetValue(), 123);
    field.SetText("");  // the user clears the field, then types
    // The refusal comes with Return, which replaces the typed 70000 by the text of the value
    // before it.
    Type(field, "70000");
    EXPECT_EQ(field.GetValue(), 123);
    EXPECT_EQ(field.GetText(), "123");
    EXPECT_EQ(gui::test::GetBeepCount(), beeps + 1);

    gui::DateField date = gui::DateField::Create(top_, 0);
    Type(date, "20261224");
    // A date reads as the decimal number year * 10000 + month * 100 + day, so 24 December 2026 is
    // 20261224.
    EXPECT_EQ(date.GetDate().GetDate(), 20261224u);
    // The entry had no separators, yet the field shows it in the short format of the settings: a
    // taken text is rewritten.
    EXPECT_EQ(date.GetText(), gui::Settings::GetInternational().FormatDate(tools::Date(20261224), false));
}

TEST_F(FieldTest, WithoutBoundsTheWhole32BitRangeIsTakenAndNothingBeyond) {
    gui::NumericField field = gui::NumericField::Create(top_, 0);
    EXPECT_TRUE(field.IsEmpty());
    // An empty field reads as 0, just like one holding 0, so only IsEmpty tells the two apart.
    EXPECT_EQ(field.GetValue(), 0);
    EXPECT_TRUE(field.Enter("-2147483648"));
    EXPECT_EQ(field.GetValue(), std::numeric_limits<int32_t>::min());
    EXPECT_TRUE(field.Enter("2147483647"));
    // One more than the largest int32_t. It must be refused before it is narrowed, or it would
    // wrap round to the minimum.
    EXPECT_FALSE(field.Enter("2147483648"));
    EXPECT_EQ(field.GetValue(), std::numeric_limits<int32_t>::max());
}

TEST_F(FieldTest, AnEmptyEntryIsTakenOnlyWithTheOption) {
    gui::NumericField field = gui::NumericField::Create(top_, 0);
    ASSERT_TRUE(field.SetValue(5));
    EXPECT_FALSE(field.Enter(""));
    EXPECT_EQ(field.GetValue(), 5);
    // From here on an empty text is a valid entry; just before, the same entry was refused and the
    // 5 stayed.
    field.SetOption(true);
    EXPECT_TRUE(field.Enter(""));
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_EQ(field.GetText(), "");
}

TEST_F(FieldTest, DatesAreTakenInTheSettingsOrderAsYyyymmddOrWithTheMonthsNameAndRealDaysOnly) {
    gui::DateField field = gui::DateField::Create(top_, 0);
    gui::International intl = gui::Settings::GetInternational();  // en_GB: day, month, year
    field.SetInternational(intl);
    const struct {
        const char* entry;
        uint32_t date;  // 0: refused
    } kCases[] = {
        {"24/12/2026", 20261224}, {"20270101", 20270101}, {"1/2/27", 20270201}, {"29/2/2028", 20280229},
        {"29/2/2027", 0},         {"31/4/2026", 0},       {"0/1/2026", 0},      {"12/2026", 0},
        {"1/1/10000", 0},         {"Monday", 0},
        // The month by its name, as the long date reads.
        {"15 Feb 2027", 20270215}, {"15 february 2027", 20270215}, {"15 Feb 27", 20270215},
        {"30 Feb 2027", 0},        {"15 Fex 2027", 0},             {"15 Feb Mar 2027", 0}, {"Feb 2027", 0},
    };
    // The cases pin down the reading rules: "1/2/27" is 1 February 2027, so the day comes first
    // and a two-digit year falls in this century; 29 February passes in 2028, a leap year, but not
    // in 2027; and an entry lacking its day or year is refused rather than completed.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        // 1 January 2000 is no case's result, so finding it after Enter proves that the entry
        // changed nothing.
        ASSERT_TRUE(field.SetDate(tools::Date(20000101)));
        EXPECT_EQ(field.Enter(c.entry), c.date != 0);
        EXPECT_EQ(field.GetDate().GetDate(), c.date != 0 ? c.date : 20000101u);
    }
    // The setter checks the calendar too: 30 February is refused and the date from the loop's last
    // round stays.
    EXPECT_FALSE(field.SetDate(tools::Date(20260230)));
    EXPECT_EQ(field.GetDate().GetDate(), 20000101u);
    ASSERT_TRUE(field.SetDate(tools::Date(20261224)));
    EXPECT_EQ(field.GetText(), intl.FormatDate(tools::Date(20261224), false));
    // Switching to the long form rewrites the shown text at once, without the date being set
    // again.
    field.SetOptionB(true);
    EXPECT_EQ(field.GetText(), intl.FormatDate(tools::Date(20261224), true));
}

TEST_F(FieldTest, TheCalendarStartsItsWeeksOnTheDayItIsTold) {
    gui::DateField field = gui::DateField::Create(top_, 0);
    // A new field takes its first weekday from the settings until it is given its own.
    EXPECT_EQ(field.GetCalendarFirstWeekday(), gui::Settings::GetInternational().firstWeekday);
    // Each value differs from the one before it, so a calendar that kept its earlier first day
    // would be caught.
    for (uint16_t first : {6, 0, 2}) {
        SCOPED_TRACE(first);
        // A fresh local copy in each round; only its first weekday differs from the settings.
        gui::International intl = gui::Settings::GetInternational();
        intl.firstWeekday = first;
        field.SetInternational(intl);
        EXPECT_EQ(field.GetCalendarFirstWeekday(), first);
        EXPECT_EQ(field.GetInternational().firstWeekday, first);
    }
}

TEST_F(FieldTest, TimesKeepTheirHundredthsAndRefuseImpossibleTimes) {
    gui::TimeField field = gui::TimeField::Create(top_, 0);
    // Times are decimal numbers of hours, minutes, seconds and hundredths, two digits each:
    // 23595999 is 23:59:59.99, the last time of the day.
    ASSERT_TRUE(field.SetTime(tools::Time(23595999)));
    EXPECT_EQ(field.GetTime().GetTime(), 23595999);
    EXPECT_FALSE(field.SetTime(tools::Time(24000000)));
    EXPECT_FALSE(field.SetTime(tools::Time(-1)));
    // This is 12:60. As a plain number it lies below the day's last time, so a check of the range
    // alone would let it through; the minutes must be checked by themselves.
    EXPECT_FALSE(field.SetTime(tools::Time(12600000)));
    const struct {
        const char* entry;
        int32_t time;  // -1: refused
    } kCases[] = {
        {"9:30", 9300000}, {"0930", 9300000}, {"14:15:16", 14151600}, {"07150025", 7150025},
        {"24:00", -1},     {"12:60", -1},     {"930", -1},             {"noon", -1},
    };
    // Digits without separators are taken in pairs: "0930" is 9:30, and "07150025" is 7:15 and 25
    // hundredths. "930" has an odd count and is refused.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(field.SetTime(tools::Time(1000000)));
        EXPECT_EQ(field.Enter(c.entry), c.time >= 0);
        EXPECT_EQ(field.GetTime().GetTime(), c.time >= 0 ? c.time : 1000000);
    }
}

TEST_F(FieldTest, AFieldAllowedTheEndOfTheDayShowsAndTakes2400AndNothingLater) {
    gui::TimeField field = gui::TimeField::Create(top_, 0);
    field.AllowEndOfDay(true);
    ASSERT_TRUE(field.SetTime(tools::Time(24, 0)));
    EXPECT_EQ(field.GetTime().GetTime(), 24000000);
    const std::string midnight = gui::Settings::GetInternational().FormatTime(tools::Time(0), true);
    EXPECT_TRUE(field.GetText().starts_with("24")) << field.GetText();
    // The shown text should differ from midnight's only in its hour. "00" and "24" are equally
    // long, but where midnight is written with a single 0, as in "0:00", the text grows by one
    // character.
    EXPECT_EQ(field.GetText().size(), midnight.size() + (midnight.starts_with("00") ? 0 : 1));
    // One hundredth past 24:00 is already too late, as is one minute in the next check.
    EXPECT_FALSE(field.SetTime(tools::Time(24, 0, 0, 1)));
    EXPECT_FALSE(field.SetTime(tools::Time(24, 1)));
    const struct {
        const char* entry;
        int32_t time;  // -1: refused
    } kCases[] = {{"24:00", 24000000}, {"2400", 24000000}, {"24:01", -1}, {"24:00:00:01", -1}, {"25:00", -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(field.SetTime(tools::Time(1000000)));
        EXPECT_EQ(field.Enter(c.entry), c.time >= 0);
        EXPECT_EQ(field.GetTime().GetTime(), c.time >= 0 ? c.time : 1000000);
    }
    field.AllowEndOfDay(false);
    // The last case was refused, so the field holds 1:00 when the permission is withdrawn; both
    // the setter and Enter then refuse 24:00 again.
    EXPECT_FALSE(field.SetTime(tools::Time(24, 0)));
    EXPECT_FALSE(field.Enter("24:00"));
}

TEST_F(FieldTest, OnlyATakenEntryMarksTheFieldEdited) {
    gui::NumericField field = gui::NumericField::Create(top_, 0);
    field.SetMax(100);
    ASSERT_TRUE(field.SetValue(5));
    EXPECT_FALSE(field.IsEdited());
    EXPECT_FALSE(field.Enter("500"));  // refused
    EXPECT_FALSE(field.IsEdited());
    EXPECT_TRUE(field.Enter("6"));
    EXPECT_TRUE(field.IsEdited());
    ASSERT_TRUE(field.SetValue(7));  // the program's value starts afresh
    EXPECT_FALSE(field.IsEdited());
    field.SetOption(true);
    // Emptying the field by an entry is an edit like any other, while SetEmpty below is the
    // program's doing and clears the mark.
    EXPECT_TRUE(field.Enter(""));
    EXPECT_TRUE(field.IsEdited());
    field.SetEmpty();
    EXPECT_FALSE(field.IsEdited());
}

// At its fitting width a date field shows every date of its format whole,
// beside its drop-down button; a little narrower, the longest one no more.
TEST_F(FieldTest, AtItsFittingWidthADateFieldShowsTheLongestDateOfItsFormat) {
    for (const bool longForm : {false, true}) {
        SCOPED_TRACE(longForm ? "long" : "short");
        gui::DateField field = gui::DateField::Create(top_, 0);
        field.SetOptionB(longForm);
        // Asked for after the form is chosen, since the width depends on the format.
        const int32_t width = field.GetFittingWidth();
        field.SetPosSize(0, 0, width, 24);
        std::string longest;
        tools::Date widest;
        for (uint16_t month = 1; month <= 12; ++month) {
            // Seven days in a row bring every weekday once, and 22 to 28 exist in each month and
            // have two digits. That makes 84 dates for each form, covering all pairs of month and
            // weekday name.
            for (uint16_t day = 22; day <= 28; ++day) {
                const tools::Date date(2024, month, day);
                ASSERT_TRUE(field.SetDate(date));
                EXPECT_TRUE(gui::test::ShowsTextWhole(field)) << field.GetText();
                // Length is counted in bytes, and of equally long texts the first is kept.
                if (field.GetText().size() > longest.size()) {
                    longest = field.GetText();
                    widest = date;
                }
            }
        }
        ASSERT_TRUE(field.SetDate(widest));
        // Twelve less than the fitting width must already cut the longest date; otherwise the
        // width would be more generous than needed.
        field.SetPosSize(0, 0, width - 12, 24);
        EXPECT_FALSE(gui::test::ShowsTextWhole(field)) << longest;
    }
}

TEST_F(FieldTest, TheModifyNoticeHearsTakenEntriesAndPickedDatesButNotTheProgram) {
    gui::DateField date = gui::DateField::Create(top_, 0);
    gui::TimeField time = gui::TimeField::Create(top_, 0);
    gui::NumericField number = gui::NumericField::Create(top_, 0);
    number.SetMax(99);
    int heard = 0;
    // The loop works on copies of the handles, yet the handlers reach the fields themselves,
    // because copies refer to the same window.
    for (gui::Field field : {gui::Field(date), gui::Field(time), gui::Field(number)}) {
        field.SetModifyHandler([&heard] { ++heard; });
    }
    ASSERT_TRUE(date.SetDate(tools::Date(20240102)));
    ASSERT_TRUE(number.SetValue(5));
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(date.Enter("20240108"));
    EXPECT_TRUE(time.Enter("10:30"));
    EXPECT_TRUE(number.Enter("7"));
    EXPECT_EQ(heard, 3);
    EXPECT_FALSE(number.Enter("100"));  // refused: no notice
    EXPECT_EQ(heard, 3);
    // The calendar is opened before a day is picked in it; the pick then gives one notice, as a
    // typed entry does.
    date.DropDown();
    EXPECT_TRUE(date.PickDate(tools::Date(20240115)));
    EXPECT_EQ(date.GetDate(), tools::Date(20240115));
    EXPECT_EQ(heard, 4);

    // The notice may change the field it hears.
    date.SetModifyHandler([&date] { date.SetEmpty(); });
    // The handler empties the field while Enter is still running. Enter still reports the entry as
    // taken, and must not write the date back afterwards.
    EXPECT_TRUE(date.Enter("20240109"));
    EXPECT_TRUE(date.IsEmpty());
}

// A form stores a field when the focus leaves it: what the user typed,
// without Return, is the field's value by then, and is taken once.
TEST_F(FieldTest, ATypedEntryIsTheValueWhenTheWindowsHearTheFocusLeave) {
    class Hearer final : public gui::WindowHandler {
    public:
        bool OnEvent(const gui::Event& event) override {
            // Reads the value at the very moment the event arrives, which is what a form storing
            // the field would get. The source check leaves out other windows losing the focus.
            if (event.kind == gui::EventKind::kFocusOut && event.source == field) seen.push_back(field.GetTime().GetTime());
            return false;
        }
        gui::TimeField field;
        std::vector<int32_t> seen;
    } hearer;
    // The handler sits on the top window and hears its children's focus events there, so it is set
    // before the field exists; its handle is filled in on the next line.
    top_.SetHandler(&hearer);
    hearer.field = gui::TimeField::Create(top_, 0);
    gui::Window other = gui::Window::Create(gui::WindowKind::kEdit, top_, 0);
    ASSERT_TRUE(hearer.field.SetTime(tools::Time(16, 30)));
    int taken = 0;
    hearer.field.SetModifyHandler([&taken] { ++taken; });
    top_.Show();
    hearer.field.Show();
    other.Show();
    gui::test::MoveFocus(hearer.field);
    // Control and A selects the shown time, so the typed characters replace it instead of joining
    // it.
    gui::test::SendKey(hearer.field, gui::kKeyA | gui::kModControl);
    // Sends the same keys as Type but no Return, leaving the change of focus as the only thing
    // that can take the entry.
    for (const char c : std::string("16:10")) {
        const uint16_t code = c >= '0' && c <= '9' ? static_cast<uint16_t>(gui::kKey0 + (c - '0')) : 0;
        gui::test::SendKey(hearer.field, code, static_cast<char32_t>(c));
    }
    EXPECT_EQ(hearer.field.GetTime().GetTime(), tools::Time(16, 30).GetTime());  // typing alone takes nothing
    gui::test::MoveFocus(other);
    ASSERT_EQ(hearer.seen.size(), 1u);
    EXPECT_EQ(hearer.seen[0], tools::Time(16, 10).GetTime());
    EXPECT_EQ(taken, 1);
    // The hearer is a local object and is gone before TearDown destroys the window, so the window
    // must let go of it first.
    top_.SetHandler(nullptr);
}

TEST_F(FieldTest, AnEmptyDateFieldOpensItsCalendarOnTheReferenceMonth) {
    gui::DateField field = gui::DateField::Create(top_, 0);
    field.SetOption(true);
    field.SetReferenceDate(tools::Date(20240130));
    EXPECT_EQ(field.GetReferenceDate(), tools::Date(20240130));
    EXPECT_TRUE(field.IsEmpty());  // the reference is no value
    field.DropDown();
    // The calendar's month is given as its first day, so a reference of 30 January reads as 1
    // January.
    EXPECT_EQ(field.GetCalendarMonth(), tools::Date(20240101));
    ASSERT_TRUE(field.SetDate(tools::Date(20250612)));
    field.DropDown();  // a value wins over the reference
    EXPECT_EQ(field.GetCalendarMonth(), tools::Date(20250601));
}

}  // namespace
