#include "core/remote/XRemoteScheduleDataView.h"

#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"

namespace {
constexpr const char* kDataViewIdText = "{E2281880-33D6-11D1-A000-BEAA90559D24}";
}  // namespace

binding::InterfaceKey GetRikXRemoteScheduleDataView() {
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kDataViewIdText));
    return key;
}

const binding::TypeDescription* GetXRemoteScheduleDataViewRoxType() {
    static binding::detail::Immortal<const binding::InterfaceTypeDescription> type(
        u"kelvarn.schedule.XRemoteScheduleDataView", GetRikXRemoteScheduleDataView());
    static const binding::TypeDescription* const registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

void QueryXRemoteScheduleDataView(binding::Reference<XRemoteScheduleDataView>& out, binding::XInterface* object) {
    out.Clear();
    out = binding::QueryInterfaceAs<XRemoteScheduleDataView>(object, GetRikXRemoteScheduleDataView());
}

namespace {
[[maybe_unused]] const bool kRegisteredAtLoad = GetXRemoteScheduleDataViewRoxType() != nullptr;
}  // namespace
