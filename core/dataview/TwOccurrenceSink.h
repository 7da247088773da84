// Where a recurrence layer embedded in another layer (busy days, reminders,
// busy ranges) delivers its occurrences instead of a result list: each entry
// it would append as added, removed or changed comes here, with the entry's
// uid (an occurrence id or a plain uid) and values.
#pragma once

#include "core/values/TwPropertyValue.h"
#include "platform/binding/ustring.h"

class TwObject;

class TwOccurrenceSink {
public:
    virtual ~TwOccurrenceSink();

    virtual void OccurrenceAdded(TwObject* object, const binding::UString& uid, const TwPropertyValueList& values) = 0;
    virtual void OccurrenceRemoved(TwObject* object, const binding::UString& uid) = 0;
    virtual void OccurrenceChanged(TwObject* object, const binding::UString& uid,
                                   const TwPropertyValueList& changed) = 0;
};
