/*
 * Gives a fresh date today's value, but a zero date where a read will set it.
 */
#include "core/values/TwDateType.h"

#include <new>

TwDateType::TwDateType() : TwOrderedType(u"Date") {}

void TwDateType::Construct(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::Date(tools::Date::Today());
}

void TwDateType::ConstructForRead(void* storage) const {
    if (storage != nullptr) ::new (storage) tools::Date();
}
