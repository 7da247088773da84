// The views' texts under two locales: hour labels and time texts on the
// 12- and 24-hour clock, signed spans, and day headers and dates that pick
// the longest form that fits.
#include "client/views/common/TimeAndDateTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/image.h"
#include "platform/gui/test_hooks.h"

namespace {

using tools::Date;
using tools::DateTime;
using tools::Time;

// The settings are built once, on the first call, and live until the program ends, so the tests
// may keep pointers and references to them.
const gui::International& Us() {
    static const gui::International us = gui::International::OfLocale("en_US");
    return us;
}
const gui::International& Gb() {
    static const gui::International gb = gui::International::OfLocale("en_GB");
    return gb;
}

TEST(TimeAndDateTexts, HourLabels) {
    struct Case {
        Time time;
        const char* us;
        const char* gb;
    };
    // Minutes are dropped, not rounded: 9:30 is labelled like 9:00. The end of the day, 24:00,
    // becomes 12 am on the 12-hour clock but stays 24:00 on the other.
    const Case cases[] = {
        {Time(0, 0), "12 am", "0:00"},    {Time(9, 0), "9 am", "9:00"},     {Time(12, 0), "12 pm", "12:00"},
        {Time(13, 0), "1 pm", "13:00"},   {Time(24, 0), "12 am", "24:00"},  {Time(9, 30), "9 am", "9:00"},
    };
    // The expected texts hold only if the two locales really differ in their clock, so this is
    // checked first.
    ASSERT_FALSE(Us().clock24);
    ASSERT_TRUE(Gb().clock24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gb);
        EXPECT_EQ(FormatHourLabel(c.time, Us()), c.us);
        EXPECT_EQ(FormatHourLabel(c.time, Gb()), c.gb);
    }
}

TEST(TimeAndDateTexts, TimeTexts) {
    struct Case {
        Time time;
        bool pad;
        const char* us;
        const char* gb;
    };
    // With pad set, a blank goes before an hour shown with one digit. It depends on the hour as
    // displayed, so 0:05 is padded on the 24-hour clock only.
    const Case cases[] = {
        {Time(9, 5), true, " 9:05am", " 9:05"},
        {Time(9, 5), false, "9:05am", "9:05"},
        {Time(0, 5), true, "12:05am", " 0:05"},  // the hour shown is 12: no blank
        {Time(12, 30), false, "12:30pm", "12:30"},
        {Time(24, 0), false, "12:00am", "24:00"},
        {Time(0, 0), false, "12:00am", "0:00"},
        {Time(17, 45), false, "5:45pm", "17:45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gb);
        EXPECT_EQ(binding::Narrow(FormatTimeText(c.time, c.pad, Us())), c.us);
        EXPECT_EQ(binding::Narrow(FormatTimeText(c.time, c.pad, Gb())), c.gb);
    }
}

TEST(TimeAndDateTexts, SpansAreSigned) {
    // From 4 May 10:00 to 5 May 12:30 is one day and 2:30, hence the text "1 " followed by the
    // time text of 2:30.
    const DateTime monday(Date(20260504), Time(10, 0));
    const DateTime tuesday(Date(20260505), Time(12, 30));
    for (const gui::International* international : {&Us(), &Gb()}) {
        SCOPED_TRACE(international->locale);
        const std::string rest = international->FormatTime(Time(2, 30), false);
        EXPECT_EQ(binding::Narrow(FormatTimeSpan(monday, tuesday, *international)), "1 " + rest);
        // With the ends swapped the sign stands once, before the day count, and the rest remains
        // 2:30.
        EXPECT_EQ(binding::Narrow(FormatTimeSpan(tuesday, monday, *international)), "-1 " + rest);
        // Under a day: no day count.
        EXPECT_EQ(binding::Narrow(FormatTimeSpan(monday, DateTime(Date(20260504), Time(12, 30)), *international)),
                  rest);
    }
}

class FittedTextTest : public ::testing::Test {
protected:
    // GoogleTest runs this before it constructs the first fixture object, so the test mode is on
    // before the image and device members are created.
    static void SetUpTestSuite() { gui::test::Enable(); }
    int32_t Width(const std::string& text) const { return device_.GetTextSize(text).width; }

    // The device is built on the image, so the image must be declared first: members are
    // constructed in this order and destroyed in reverse.
    gui::Image image_{gui::Size{10, 10}};
    gui::OutputDevice device_{image_};
};

TEST_F(FittedTextTest, DayHeaderTakesTheLongestFormThatFits) {
    // The long date names the weekday, as the locale writes a long date; the
    // settings keep its pattern without it, so the header puts it back.
    const Date date(20260930);  // a Wednesday
    for (const gui::International* international : {&Us(), &Gb()}) {
        SCOPED_TRACE(international->locale);
        const gui::International& in = *international;
        ASSERT_FALSE(in.weekdaySeparator.empty());
        // The day names start with Monday at index 0, so Wednesday is 2.
        const std::string longDate = in.longDayNames[2] + in.weekdaySeparator + in.FormatDate(date, true);
        const std::string weekdayForm = in.longDayNames[2] + in.weekdaySeparator + in.FormatDate(date, false);
        const std::string shortForm = in.shortDayNames[2] + in.weekdaySeparator + in.FormatDate(date, false);
        // The one-pixel-short call below needs this: the weekday with the short date has to fit
        // into a width where the long date just fails.
        ASSERT_LT(Width(weekdayForm), Width(longDate));

        // 9 is none of the forms, so the 2 expected next must have been written by the call. That
        // call also shows that a text exactly as wide as the room counts as fitting.
        uint16_t form = 9;
        EXPECT_EQ(FormatDayHeader(form, date, Width(longDate), device_, 2, in), longDate);
        EXPECT_EQ(form, 2);
        // Room for the weekday with the short date but not the long date.
        EXPECT_EQ(FormatDayHeader(form, date, Width(longDate) - 1, device_, 2, in), weekdayForm);
        EXPECT_EQ(form, 1);
        // Nothing fits into a width of 0, yet the shortest form is returned rather than an empty
        // text.
        EXPECT_EQ(FormatDayHeader(form, date, 0, device_, 2, in), shortForm);
        EXPECT_EQ(form, 0);
        EXPECT_EQ(FormatDayHeader(form, date, 100000, device_, 1, in), weekdayForm);  // starts at the form given
        EXPECT_EQ(form, 1);
    }
}

TEST_F(FittedTextTest, DateFittedStartsAtMostAtTheLongDate) {
    const Date date(20260930);
    for (const gui::International* international : {&Us(), &Gb()}) {
        SCOPED_TRACE(international->locale);
        uint16_t form = 0;
        // The requested form 9 is cut down to 5, the long date with its weekday.
        EXPECT_EQ(FormatDateFitted(form, date, 100000, device_, 9, *international),
                  international->GetDayName(2, true) + international->weekdaySeparator +
                      international->FormatDate(date, true));
        EXPECT_EQ(form, 5);
        // With no room the text falls through to form 0: day and month as bare numbers in the
        // locale's order, without year or leading zero.
        const std::string numbers = FormatDateFitted(form, date, 0, device_, 5, *international);
        EXPECT_EQ(form, 0);
        const std::string& sep = international->dateSeparator;
        EXPECT_EQ(numbers, international->order == gui::DateOrder::kDayMonthYear ? "30" + sep + "9" : "9" + sep + "30");
        // Each shorter form is no wider than the one before it (form 1 aside,
        // which drops the month).
        const std::string four = FormatDateFitted(form, date, 100000, device_, 4, *international);
        EXPECT_EQ(form, 4);
        // Months are counted from 1, so 9 is September, whereas weekdays are counted from 0.
        EXPECT_NE(four.find(international->GetMonthName(9, true)), std::string::npos);
        EXPECT_NE(four.find(international->GetDayName(2, true)), std::string::npos);
        const std::string two = FormatDateFitted(form, date, 100000, device_, 2, *international);
        EXPECT_NE(two.find(international->GetMonthName(9, false)), std::string::npos);
        EXPECT_NE(two.find(international->GetDayName(2, false)), std::string::npos);
    }
}

}  // namespace
