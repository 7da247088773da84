// "DateTime": a day and a time of day, whose fresh value is now. Against a
// "Date" operand only its date part is matched.
#pragma once

#include <cstdint>

#include "core/values/TwValueType.h"
#include "platform/tools/date_time.h"

class TwDateTimeType final : public TwValueType<tools::DateTime> {
public:
    TwDateTimeType();
    void Construct(void* storage) const override;  // today, now
    void ConstructForRead(void* storage) const override;  // zero: the read sets it
    bool Match(const void* value, uint16_t op, const TwValueHolder& operand) const override;
};
