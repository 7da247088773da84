// Schedule items dropped on the day view: any text is read without a crash,
// and what counts as an event is short, names an item and lies in an
// events container.
#include "client/views/day/TwDayDragDrop.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/views/common/TwCalendarView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TwDayDragDrop::DroppedEvent dropped;
    if (!TwDayDragDrop::ReadDroppedEvent(text, dropped)) return 0;
    if (size > TwDayDragDrop::kMaxItemText || dropped.uid.Length() == 0) std::abort();
    if (dropped.container != binding::UString(TwCalendarView::kEventsPath) &&
        dropped.container != binding::UString(u"Client.Rights.Events"))
        std::abort();
    return 0;
}
