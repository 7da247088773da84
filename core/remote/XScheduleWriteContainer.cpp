/*
 * Supplies the key and the type description of the write target interface and registers the type
 * by name while the program loads, using the same key for both.
 */
#include "core/remote/XScheduleWriteContainer.h"

#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"

namespace {
constexpr const char* kWriteContainerIdText = "{E2291C21-33D6-11D1-A000-BEAA90559D24}";
}  // namespace

binding::InterfaceKey GetRikXScheduleWriteContainer() {
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kWriteContainerIdText));
    return key;
}

const binding::TypeDescription* GetXScheduleWriteContainerRoxType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(
        u"kelvarn.one.schedule.XScheduleWriteContainer", GetRikXScheduleWriteContainer());
    // Registration sits in a static's initialiser, so it happens on the first call and is not
    // repeated by later ones.
    static const binding::TypeDescription* const registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad = GetXScheduleWriteContainerRoxType() != nullptr;
}  // namespace
