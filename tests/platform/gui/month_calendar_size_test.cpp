// The size of n x m months: laid out in exactly that size a calendar shows
// those months, and a pixel less in either way loses a column or row.
#include "platform/gui/month_calendar_size.h"

#include <gtest/gtest.h>

namespace {

TEST(MonthCalendarSize, FitsExactlyThoseMonths) {
    struct Case {
        uint16_t columns;
        uint16_t rows;
        bool weekNumbers;
    };
    const Case cases[] = {{1, 1, false}, {1, 1, true}, {2, 1, true}, {3, 2, false}, {1, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        gui::MonthCalendarLayout layout;
        layout.weekNumbers = c.weekNumbers;
        const gui::Size size = gui::GetMonthCalendarSize(layout, c.columns, c.rows);
        gui::FitMonthCalendarLayout(layout, size);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_EQ(layout.rows, c.rows);
        if (c.columns > 1) {
            gui::FitMonthCalendarLayout(layout, {size.width - 1, size.height});
            EXPECT_EQ(layout.columns, c.columns - 1);
        }
    }
    gui::MonthCalendarLayout layout;
    EXPECT_EQ(gui::GetMonthCalendarSize(layout, 1, 1), layout.GetBlockSize());
    EXPECT_EQ(gui::GetMonthCalendarSize(layout, 0, 0), layout.GetBlockSize()) << "at least one month";
}

}  // namespace
