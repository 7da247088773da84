/*
 * Adds up whole month blocks and the gaps between them, counting 0 as 1: three across take 3 block
 * widths and 2 gaps.
 */
#include "platform/gui/month_calendar_size.h"

#include <algorithm>

namespace gui {

Size GetMonthCalendarSize(const MonthCalendarLayout& layout, uint16_t columns, uint16_t rows) {
    const Size block = layout.GetBlockSize();
    const int32_t gap = layout.GetGap();
    const int32_t across = std::max<int32_t>(columns, 1);
    const int32_t down = std::max<int32_t>(rows, 1);
    return {across * block.width + (across - 1) * gap, down * block.height + (down - 1) * gap};
}

}  // namespace gui
