#include "core/remote/XQueryListener.h"

#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"

namespace {
constexpr const char* kQueryListenerIdText = "{E2281883-33D6-11D1-A000-BEAA90559D24}";
}  // namespace

binding::InterfaceKey GetRikXQueryListener() {
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kQueryListenerIdText));
    return key;
}

const binding::TypeDescription* GetXQueryListenerRoxType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(u"kelvarn.schedule.XQueryListener",
                                                                                  GetRikXQueryListener());
    static const binding::TypeDescription* const registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

void QueryXQueryListener(binding::Reference<XQueryListener>& out, binding::XInterface* object) {
    out.Clear();
    out = binding::QueryInterfaceAs<XQueryListener>(object, GetRikXQueryListener());
}

namespace {
[[maybe_unused]] const bool kRegisteredAtLoad = GetXQueryListenerRoxType() != nullptr;
}  // namespace
