/*
 * Streams a stored count of seconds through the duration helpers and exchanges it with the object
 * model's duration any. Null and foreign input become empty results instead of a zero duration.
 */
#include "core/values/TwDurationType.h"

#include "core/values/TwDuration.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/any.h"
#include "platform/objmodel/date_time_types.h"

TwDurationType::TwDurationType() : TwValueType(u"TwDuration") {}

void TwDurationType::Write(const void* value, tools::Stream& stream) const {
    WriteDurationToStream(stream, TwDuration(Of(value)));
}

void TwDurationType::Read(void* value, tools::Stream& stream) const {
    ReadDurationFromStream(stream, Of(value));
}

const binding::TypeDescription* TwDurationType::GetRoxType(uint8_t) const { return objmodel::DurationType(); }

void TwDurationType::ToRoxAny(binding::Any& out, const void* value, uint8_t, binding::XInterface*) const {
    if (value == nullptr) {
        out.Clear();
        return;
    }
    out = objmodel::DurationToAny(Of(value));
}

void TwDurationType::FromRoxAny(TwValueHolder& out, const binding::Any& any, uint8_t) const {
    int32_t seconds = 0;
    // An any that yields no duration leaves a default holder, so a caller can tell failure from a
    // genuine zero by the holder's type.
    if (!objmodel::DurationFromAny(any, seconds)) {
        out = TwValueHolder();
        return;
    }
    out.CreateCopy(&seconds, const_cast<TwDurationType*>(this));
}
