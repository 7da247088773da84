#include "client/options/TwViewCategoryColorObject.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwViewCategoryColorObject::Category>(u"Category", &GetUStringType),
    TwStructMember<&TwViewCategoryColorObject::Color>(u"Color", &GetUInt32Type),
};

}  // namespace

TwStructTable<TwViewCategoryColorObject> TwViewCategoryColorObject::Properties() { return kProperties; }

TwObjectClass* TwViewCategoryColorObject::StaticDescriptor() {
    return GetRegisteredOptionClass<TwViewCategoryColorObject>();
}
