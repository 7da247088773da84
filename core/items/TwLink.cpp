/*
 * Lists the properties of a link and finds an object's links by property name through its class,
 * with one shared check behind the mutable and the const lookup.
 */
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

namespace {

const TwPropertyDescriptor* LinksProperty(const TwObject& object) {
    const TwObjectClass* cls = object.GetClass();
    const TwPropertyDescriptor* d = cls->GetPropertyDescriptor(cls->FindProperty(binding::UString(u"Links")));
    // Both callers cast the member's address to a TwValueList, so a property that is not a
    // sequence has to count as missing here.
    return d != nullptr && d->GetType()->GetKind() == TwNamedObject::kKindSequence ? d : nullptr;
}

}  // namespace

TwValueList* GetItemLinks(TwObject& object) {
    const TwPropertyDescriptor* d = LinksProperty(object);
    return d != nullptr ? static_cast<TwValueList*>(d->MemberOf(object)) : nullptr;
}

const TwValueList* GetItemLinks(const TwObject& object) {
    const TwPropertyDescriptor* d = LinksProperty(object);
    return d != nullptr ? static_cast<const TwValueList*>(d->MemberOf(object)) : nullptr;
}
