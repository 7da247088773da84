// "Date": a calendar day, whose fresh value is today.
#pragma once

#include "core/values/TwOrderedType.h"
#include "platform/tools/date_time.h"

class TwDateType final : public TwOrderedType<tools::Date> {
public:
    TwDateType();
    void Construct(void* storage) const override;  // today
    void ConstructForRead(void* storage) const override;  // zero: the read sets it
};
