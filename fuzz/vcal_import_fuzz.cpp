// vCalendar text read into events and tasks: any bytes parse and import into
// an item's property set, whatever their dates, zones, alarms, rules and
// participants say, or are refused with the exchange's error. The cursor
// offers no way to store, so only the readers run. The calendar is shown at
// -08 on a server that also lists zones of -05, +09 and New York's rules.
#include <cstdint>
#include <vector>

#include "core/items/TwEvent.h"
#include "core/items/TwRecurrency.h"
#include "core/items/TwTask.h"
#include "core/items/TwTimeZone.h"
#include "core/vcal/TwVCalendar.h"
#include "fuzz/one_row_cursor.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/ref.h"

namespace {

// A period from year 1 at 02:00, again each year on the first Sunday on or
// after the month's day when a month is given.
void AddPeriod(TwTimeZone& zone, int32_t offset, uint16_t month = 0, uint16_t day = 0) {
    TwTimeZoneInfo* period = zone.TimeZoneInfos.Append();
    period->StartDate = tools::DateTime(tools::Date(1, 1, 1), tools::Time(2, 0));
    period->Offset = offset;
    if (month == 0) return;
    TwRecurrency* rule = period->StartRecurrencies.Append();
    rule->Type = 21;
    rule->ByWeekDay = 1;
    rule->Month = month;
    rule->DayOfMonth = day;
    rule->WeekDay = 7;
}

TwTimeZone FixedZone(const char16_t* uid, int32_t offset) {
    TwTimeZone zone;
    zone.Uid = binding::UString(uid);
    AddPeriod(zone, offset);
    return zone;
}

const std::vector<TwTimeZone>& ServerZones() {
    static const std::vector<TwTimeZone> zones = [] {
        TwTimeZone eastern;
        eastern.Uid = binding::UString(u"eastern");
        AddPeriod(eastern, -5 * 3600, 11, 1);
        AddPeriod(eastern, -4 * 3600, 3, 8);
        return std::vector<TwTimeZone>{FixedZone(u"fixed-5", -5 * 3600), FixedZone(u"fixed+9", 9 * 3600), eastern};
    }();
    return zones;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    TwVCalendar calendar;
    if (!calendar.ParseMemory(data, static_cast<uint32_t>(size))) return 0;
    // The budget an import really has, so its cost is what a user meets.
    calendar.ExpansionLimit = TwVCalendar::kDefaultExpansionLimit;
    calendar.CalendarTimeZone = FixedZone(u"fixed-8", -8 * 3600);
    calendar.ServerTimeZones = ServerZones();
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
