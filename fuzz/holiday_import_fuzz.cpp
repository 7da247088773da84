// A holiday file from arbitrary bytes: parsed, its events made all-day as
// the holiday import does, then read into an event; every exception the
// reader raises is a refusal with the exchange's error, never a crash.
#include <cstdint>

#include "client/scripting/TwHolidayImport.h"
#include "core/items/TwEvent.h"
#include "core/vcal/TwVCalendar.h"
#include "fuzz/one_row_cursor.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    TwVCalendar calendar;
    if (!calendar.ParseMemory(data, static_cast<uint32_t>(size))) return 0;
    if (TwHolidayImport::MakeAllDay(calendar) == 0) return 0;
    const tools::Ref<fuzz::OneRow> events = tools::Make<fuzz::OneRow>(TwEvent::Class());
    try {
        calendar.ImportEvents(binding::Reference<objmodel::XCursor>(events.get()));
    } catch (const binding::Exception&) {
        // Another version or the expansion steps run out: a refusal.
    }
    return 0;
}
