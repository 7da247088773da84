// Dragged data over the month view: up to kMaxDropEntries entries of any
// format and bytes. Whatever the entries hold, the month view takes the
// same event from them as the day view does from the first schedule item
// it would read, so neither view can be led to another container.
//
// Input: entries separated by NUL bytes; an entry's first byte picks its
// format (even: a schedule item, odd: plain text), the rest is its text.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "client/views/day/TwDayDragDrop.h"
#include "client/views/month/TwMonthView.h"
#include "platform/gui/drop_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const uint32_t itemFormat = gui::RegisterFormat(gui::kScheduleItemFormat);
    gui::DropData dropped;
    for (size_t from = 0; from < bytes.size() && dropped.entries.size() < gui::kMaxDropEntries;) {
        size_t end = bytes.find('\0', from);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view entry = bytes.substr(from, end - from);
        from = end + 1;
        if (entry.empty()) continue;
        const uint32_t format = (static_cast<uint8_t>(entry[0]) & 1) == 0 ? itemFormat : gui::kFormatText;
        dropped.entries.push_back({format, std::string(entry.substr(1)), std::nullopt});
    }
    const binding::UString uid = TwMonthView::GetDraggedEventUid(dropped);
    // The first schedule item short enough to be read decides.
    binding::UString expected;
    for (const gui::DropEntry& entry : dropped.entries) {
        if (entry.format != itemFormat || entry.text.size() > TwDayDragDrop::kMaxItemText) continue;
        TwDayDragDrop::DroppedEvent event;
        if (TwDayDragDrop::ReadDroppedEvent(entry.text, event)) expected = event.uid;
        break;
    }
    if (uid != expected) std::abort();
    return 0;
}
