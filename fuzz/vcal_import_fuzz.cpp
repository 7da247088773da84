// vCalendar text read into events and tasks: any bytes parse and import into
// an item's property set, whatever their dates, zones, alarms, rules and
// participants say, or are refused with the exchange's error. The cursor
// offers no way to store, so only the readers run.
#include <cstdint>

#include "core/items/TwEvent.h"
#include "core/items/TwTask.h"
#include "core/vcal/TwVCalendar.h"
#include "fuzz/one_row_cursor.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    TwVCalendar calendar;
    if (!calendar.ParseMemory(data, static_cast<uint32_t>(size))) return 0;
    // The budget an import really has, so its cost is what a user meets.
    calendar.ExpansionLimit = TwVCalendar::kDefaultExpansionLimit;
    const tools::Ref<fuzz::OneRow> events = tools::Make<fuzz::OneRow>(TwEvent::Class());
    const tools::Ref<fuzz::OneRow> tasks = tools::Make<fuzz::OneRow>(TwTask::Class());
    try {
        calendar.ImportEvents(binding::Reference<objmodel::XCursor>(events.get()));
        calendar.ImportTasks(binding::Reference<objmodel::XCursor>(tasks.get()));
    } catch (const binding::Exception&) {
        // Another version, the expansion steps run out, a value the item
        // cannot take: a refusal with the exchange's error.
    }
    return 0;
}
