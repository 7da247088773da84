#include "client/options/TwViewCategoryColorList.h"

#include <array>

#include "client/options/RegisterOptionClasses.h"
#include "core/values/TwBuiltinTypes.h"

namespace {

constexpr std::array kProperties{
    TwStructMember<&TwViewCategoryColorList::CategoriesAndColors>(u"CategoriesAndColors",
                                                                 &TwStructSequenceType<TwViewCategoryColorObject>),
};

}  // namespace

TwStructTable<TwViewCategoryColorList> TwViewCategoryColorList::Properties() { return kProperties; }

TwObjectClass* TwViewCategoryColorList::StaticDescriptor() {
    return GetRegisteredOptionClass<TwViewCategoryColorList>();
}
