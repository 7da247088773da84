// The class rules of tasks: those of events, and on reading, a task with a
// completion date shows as completed (TaskState 3) and done to 100 per cent
// wherever state or percentage were asked for, also in change notices.
#pragma once

#include <cstdint>

#include "core/dataview/TwEventClassHandler.h"

class TwTaskClassHandler : public TwEventClassHandler {
public:
    TwTaskClassHandler(TwScheduleServer* server, TwStoredContainer* resources, const binding::UString& ownerUid);

    void CompleteRead(State& state, TwObject* object, TwPropertyValueList& values,
                      const TwPropertyNameList* names) override;

    // The value of entry becomes value; without entry a new entry of that
    // property is appended to values.
    void SetCompletionPercentage(uint16_t value, TwPropertyValue* entry, TwPropertyValueList& values);
    void SetTaskState(uint16_t value, TwPropertyValue* entry, TwPropertyValueList& values);
};
