/*
 * Both constructors build in storage the caller provides, and do nothing when that storage is
 * null.
 */
#include "core/values/TwTimeType.h"

#include <new>

TwTimeType::TwTimeType() : TwOrderedType(u"Time") {}

void TwTimeType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::Time(tools::Time::Now());
}

void TwTimeType::ConstructForRead(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::Time();
}
