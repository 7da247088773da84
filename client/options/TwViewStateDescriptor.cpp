/*
 * Describes a view's selection and container to scripts and replaces them on request; both setters
 * store the container, whatever happens to the selection.
 */
#include "client/options/TwViewStateDescriptor.h"

#include <array>

#include "client/options/RegisterUiDescriptorClasses.h"
#include "core/values/TwSequenceType.h"

namespace {

// The property table takes a getter without arguments, so this wraps the call that needs the
// element type.
TwNamedObject* UStringSequence() { return GetSequenceType(GetUStringType()); }

}  // namespace

TwStructTable<TwViewStateDescriptor> TwViewStateDescriptor::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwViewStateDescriptor::SelectedUids>(u"SelectedUids", &UStringSequence),
        TwStructMember<&TwViewStateDescriptor::Container>(u"Container", &GetUStringType),
    };
    return kProperties;
}

TwObjectClass* TwViewStateDescriptor::StaticDescriptor() {
    return GetRegisteredUiDescriptorClass<TwViewStateDescriptor>();
}

void TwViewStateDescriptor::SetSelection(const binding::UString& uid, const binding::UString& container) {
    SelectedUids.Clear();
    SelectedUids.Insert(0, &uid);
    Container = container;
}

void TwViewStateDescriptor::SetSelectionList(std::span<const binding::UString> uids,
                                             const binding::UString& container) {
    // Clearing happens inside the test, so an empty list does not deselect.
    if (!uids.empty()) {
        SelectedUids.Clear();
        // Appending from the back turns A, B, C into C, B, A.
        for (auto it = uids.rbegin(); it != uids.rend(); ++it) SelectedUids.Insert(SelectedUids.Count(), &*it);
    }
    Container = container;
}
