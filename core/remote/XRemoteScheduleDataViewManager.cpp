/*
 * Makes the manager interface callable by method number. InvokeMethod turns a numbered call with
 * argument anys into a virtual call on the target and puts the view it gets into the result any.
 * The interface key is shared by the type description and by the query function, so both name the
 * same interface.
 */
#include "core/remote/XRemoteScheduleDataViewManager.h"

#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

namespace {

constexpr const char* kIdText = "{E2281886-33D6-11D1-A000-BEAA90559D24}";

class ManagerType final : public binding::InterfaceTypeDescription {
public:
    ManagerType()
        : InterfaceTypeDescription(u"kelvarn.schedule.XRemoteScheduleDataViewManager",
                                   GetRikXRemoteScheduleDataViewManager()) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence& args) const override {
        result.Clear();
        // The result is already cleared, so an unknown method number ends with an empty any and no
        // exception, before the target is looked at.
        if (method != XRemoteScheduleDataViewManager::kGetDataView) return;
        auto& manager = objmodel::detail::StubTarget<XRemoteScheduleDataViewManager>(
            target, u"XRemoteScheduleDataViewManager");
        const binding::Reference<XRemoteScheduleDataView> view =
            manager.getDataView(objmodel::detail::StringArgument(args, 0));
        result.SetInterface(binding::Reference<binding::XInterface>(view.get()), GetXRemoteScheduleDataViewRoxType());
    }
};

}  // namespace

binding::InterfaceKey GetRikXRemoteScheduleDataViewManager() {
    // The parse result is dereferenced without a test, so kIdText must stay a well-formed id.
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kIdText));
    return key;
}

const binding::TypeDescription* GetXRemoteScheduleDataViewManagerRoxType() {
    static binding::detail::Immortal<const ManagerType> type;
    return type.get();
}

void QueryXRemoteScheduleDataViewManager(binding::Reference<XRemoteScheduleDataViewManager>& out,
                                         binding::XInterface* object) {
    out.Clear();
    out = binding::QueryInterfaceAs<XRemoteScheduleDataViewManager>(object, GetRikXRemoteScheduleDataViewManager());
}
