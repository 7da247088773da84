// "Time": a time of day, whose fresh value is the current time.
#pragma once

#include "core/values/TwOrderedType.h"
#include "platform/tools/date_time.h"

class TwTimeType final : public TwOrderedType<tools::Time> {
public:
    TwTimeType();
    void Construct(void* storage) const override;  // the current time of day
    void ConstructForRead(void* storage) const override;  // zero: the read sets it
};
