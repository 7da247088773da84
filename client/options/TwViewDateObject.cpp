#include "client/options/TwViewDateObject.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwViewDateObject::Date>(u"Date", &GetUInt32Type),
};

}  // namespace

TwStructTable<TwViewDateObject> TwViewDateObject::Properties() { return kProperties; }

TwObjectClass* TwViewDateObject::StaticDescriptor() { return GetRegisteredOptionClass<TwViewDateObject>(); }
