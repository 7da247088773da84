/*
 * Publishes the list of category colours as one property, a sequence of TwViewCategoryColorObject
 * structs, so that generic code can reach it by name; the class descriptor comes from the option
 * class registry.
 */
#include "client/options/TwViewCategoryColorList.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

TwStructTable<TwViewCategoryColorList> TwViewCategoryColorList::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwViewCategoryColorList::CategoriesAndColors>(u"CategoriesAndColors",
                                                                     &TwStructSequenceType<TwViewCategoryColorObject>),
    };
    return kProperties;
}

TwObjectClass* TwViewCategoryColorList::StaticDescriptor() {
    return GetRegisteredOptionClass<TwViewCategoryColorList>();
}
