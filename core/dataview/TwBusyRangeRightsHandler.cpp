/*
 * Grants full view of another user's events but empties the values that do not describe busy time,
 * and refuses each insert, update and removal.
 */
#include "core/dataview/TwBusyRangeRightsHandler.h"

#include "core/dataview/TwVirtualProperties.h"
#include "core/items/TwEvent.h"

namespace {

uint16_t Handle(const char16_t* name) { return GetTwEventClass()->FindProperty(binding::UString(name)); }

bool IsBusyShape(int16_t handle) {
    static const uint16_t uid = Handle(u"Uid");
    static const uint16_t timeZoneUid = Handle(u"TimeZoneUid");
    // BusyType, Recurrencies, StartDate, EndDate and DayEvent stand together
    // in the event's schema.
    static const uint16_t first = Handle(u"BusyType");
    // Depends on the order of properties in the event class: one added between BusyType and
    // DayEvent would become visible to viewers.
    static const uint16_t last = Handle(u"DayEvent");
    // As unsigned, a negative handle such as -3 becomes 65533, far above small schema handles; the
    // virtual access mode is therefore compared with the signed value.
    const auto h = static_cast<uint16_t>(handle);
    return h == uid || h == timeZoneUid || (h >= first && h <= last) || handle == TwVirtualProperty::kAccessMode;
}

}  // namespace

uint16_t TwBusyRangeRightsHandler::GetAccessMode(TwObject*) { return TwAccessMode::kFullView; }

bool TwBusyRangeRightsHandler::CheckUpdate(TwObject*, TwPropertyValueList& values, uint16_t) {
    values.Clear();
    return false;
}

void TwBusyRangeRightsHandler::FilterValues(TwObject*, TwPropertyValueList& values) {
    // Only the busy shape: "Client.Rights.BusyRanges" reads these items raw, private texts included.
    for (uint16_t i = values.Count(); i > 0; --i) {
        TwPropertyValue* entry = values.At(i - 1);
        // The entry stays with an empty value, so count and positions do not change.
        if (!IsBusyShape(entry->handle)) entry->Value = TwValueHolder();
    }
}

bool TwBusyRangeRightsHandler::MayInsert() { return false; }

bool TwBusyRangeRightsHandler::MayRemove(TwObject*) { return false; }
