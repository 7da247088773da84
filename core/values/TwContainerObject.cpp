#include "core/values/TwContainerObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwContainerObject::Uid>(u"Uid", &GetUStringType),
    TwStructMember<&TwContainerObject::LastModified>(u"LastModified", &GetDateTimeType),
};

}  // namespace

TwStructTable<TwContainerObject> TwContainerObject::Properties() { return kProperties; }

TwObjectClass* TwContainerObject::StaticDescriptor() { return GetBuiltinContainerObjectClass(); }
