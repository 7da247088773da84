/*
 * Counts the properties of one name directly under each VCALENDAR object, passing over null
 * entries and objects of other names.
 */
#include "client/session/CountVCalendarItems.h"

#include "core/vcal/TwVCalendar.h"

uint32_t CountVCalendarItems(const TwVCalendar& reader, std::string_view name) {
    uint32_t count = 0;
    for (const auto& object : reader.GetObjects()) {
        if (!object || object->GetNameView() != "VCALENDAR") continue;
        for (const auto& property : object->GetProperties()) {
            if (property->GetNameView() == name) ++count;
        }
    }
    return count;
}
