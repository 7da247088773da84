// The rights of anyone on another user's busy ranges: the events are read
// only for their busy times. Nothing is written, and a viewer sees (and so
// his query's terms can test) only an event's uid, zone, busy type, start,
// end, all-day flag and recurrence rules; every other value reads empty.
#pragma once

#include <cstdint>

#include "core/dataview/TwRightsHandler.h"

class TwBusyRangeRightsHandler : public TwRightsHandler {
public:
    // Always 0x30.
    uint16_t GetAccessMode(TwObject* object) override;
    // Removes every value and refuses the write.
    [[nodiscard]] bool CheckUpdate(TwObject* object, TwPropertyValueList& values, uint16_t flags) override;
    void FilterValues(TwObject* object, TwPropertyValueList& values) override;
    bool MayInsert() override;
    bool MayRemove(TwObject* object) override;
};
