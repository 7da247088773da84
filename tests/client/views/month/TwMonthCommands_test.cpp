// Which command a URL names for the month view, with its number, and which
// of its two providers answers it.
#include "client/views/month/TwMonthCommands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using binding::UString;
using Id = TwMonthCommands::Id;

// Id and number are compared together, because several URLs share one id and only the number tells
// them apart: monday and sunday are both kShowWeekday, with 0 and 6, and the four shifts are
// kShift with 1, -1 and plus or minus kMonthShift. A URL that names no command, such as
// show_someday or a known name with one letter too many, must give kNone with 0.
TEST(TwMonthCommands, FindsEachFamilyAndItsNumber) {
    struct Case {
        const char16_t* url;
        Id id;
        int32_t number;
    };
    // Numbers too large are cut in two different ways. A scroll range stops at the largest signed
    // 32-bit value, while a week begin keeps its low byte, 262 - 256 = 6. Find does not check for
    // a real weekday, so 9 comes back as 9.
    const std::vector<Case> cases = {
        {u".rox:tw/TwV_scrollrange/24", Id::kScrollRangeMonths, 24},
        {u".rox:tw/TwV_scrollrange/0", Id::kScrollRangeMonths, 0},
        {u"x/TwV_scrollrange/7", Id::kScrollRangeMonths, 7},  // the prefix stands anywhere
        {u".rox:tw/TwV_scrollrange/4294967295", Id::kScrollRangeMonths, 0x7FFFFFFF},
        {u".rox:tw/TwV_scrollrange", Id::kScrollRange, 0},
        {u".rox:tw/TwV_show_monday", Id::kShowWeekday, 0},
        {u".rox:tw/TwV_show_sunday", Id::kShowWeekday, 6},
        {u".rox:tw/TwV_show_someday", Id::kNone, 0},
        {u".rox:tw/TwV_WeekBegin", Id::kWeekBegin, 0},
        {u".rox:tw/TwV_WeekBegin_6", Id::kWeekBeginDay, 6},
        {u".rox:tw/TwV_WeekBegin_9", Id::kWeekBeginDay, 9},
        {u".rox:tw/TwV_WeekBegin_262", Id::kWeekBeginDay, 6},  // the low byte
        {u".rox:tw/TwV_Shift_Play", Id::kShift, 1},
        {u".rox:tw/TwV_Shift_ReversePlay", Id::kShift, -1},
        {u".rox:tw/TwV_Shift_WindForward", Id::kShift, TwMonthCommands::kMonthShift},
        {u".rox:tw/TwV_Shift_WindBackWard", Id::kShift, -TwMonthCommands::kMonthShift},
        {u".rox:tw/TwV_M_show_week_next", Id::kShowWeekNext, 0},
        {u".rox:tw/TwV_M_show_week_bevor", Id::kShowWeekBefore, 0},
        {u".rox:tw/TwV_hide_weekend", Id::kHideWeekend, 0},
        {u".rox:Paste", Id::kPaste, 0},
        {u".rox:tw/TwV_timezone", Id::kTimeZone, 0},
        {u".rox:tw/TwV_hide_weekendx", Id::kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        const TwMonthCommands::Command command = TwMonthCommands::Find(UString(c.url));
        EXPECT_EQ(command.id, c.id);
        EXPECT_EQ(command.number, c.number);
    }
}

// Being found is not enough to be answered: Find knows WeekBegin_3, yet neither provider takes it.
// No URL in the table belongs to both providers.
TEST(TwMonthCommands, EachProviderAnswersItsOwn) {
    struct Case {
        const char16_t* url;
        bool view;
        bool navigation;
    };
    // The scroll range is limited too: 36 months are answered and 5 are not, although Find reads
    // the number from the URL either way.
    const std::vector<Case> cases = {
        {u".rox:tw/TwV_WeekBegin_0", true, false},
        {u".rox:tw/TwV_WeekBegin_6", true, false},
        {u".rox:tw/TwV_WeekBegin_3", false, false},  // offered for Monday and Sunday only
        {u".rox:tw/TwV_WeekBegin", true, false},
        {u".rox:tw/TwV_scrollrange/36", true, false},
        {u".rox:tw/TwV_scrollrange/5", false, false},
        {u".rox:tw/TwV_M_hide_week", true, false},
        {u".rox:Paste", false, false},  // under its own test
        {u".rox:tw/TwV_NewEvent", false, true},
        {u".rox:tw/TwV_Shift_WindForward", false, true},
        {u".rox:tw/TwV_Shift_Other", false, false},
        {u".rox:tw/day", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.url)));
        EXPECT_EQ(TwMonthCommands::IsViewCommand(UString(c.url)), c.view);
        EXPECT_EQ(TwMonthCommands::IsNavigationCommand(UString(c.url)), c.navigation);
    }
}

}  // namespace
