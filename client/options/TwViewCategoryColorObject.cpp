/*
 * Describes a category and its colour as two named properties, a string and an unsigned 32-bit
 * number, and fetches the class descriptor that the option class registry holds.
 */
#include "client/options/TwViewCategoryColorObject.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwViewCategoryColorObject> TwViewCategoryColorObject::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwViewCategoryColorObject::Category>(u"Category", &GetUStringType),
        TwStructMember<&TwViewCategoryColorObject::Color>(u"Color", &GetUInt32Type),
    };
    return kProperties;
}

TwObjectClass* TwViewCategoryColorObject::StaticDescriptor() {
    return GetRegisteredOptionClass<TwViewCategoryColorObject>();
}
