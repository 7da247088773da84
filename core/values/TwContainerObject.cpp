#include "core/values/TwContainerObject.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwContainerObject> TwContainerObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwContainerObject::Uid>(u"Uid", &GetUStringType),
        TwStructMember<&TwContainerObject::LastModified>(u"LastModified", &GetDateTimeType),
    };
    return kProperties;
}

TwObjectClass* TwContainerObject::StaticDescriptor() { return GetBuiltinContainerObjectClass(); }
