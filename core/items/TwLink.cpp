#include "core/items/TwLink.h"

#include <array>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwPropertyDescriptor.h"

TwStructTable<TwLink> TwLink::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwLink::Name>(u"Name", &GetUStringType),
        TwStructMember<&TwLink::URL>(u"URL", &GetUStringType),
    };
    return kProperties;
}

uint32_t GetLinksMemberOffset(const TwObjectClass* cls) {
    if (cls == nullptr) return 0;
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(binding::UString(u"Links")));
    return d != nullptr ? d->GetMemberOffset() : 0;
}
