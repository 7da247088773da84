/*
 * Serves calls by number for the three methods that XScheduleDataView adds to the remote data
 * view. InvokeMethod clears the result, rejects numbers out of range, finds the target and
 * dispatches. The numbers count from 0 within this type, so 0 is setReference here but login under
 * the remote data view's type; a method number means something only together with its type.
 */
#include "core/remote/XScheduleDataView.h"

#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

namespace {

constexpr const char* kIdText = "{E2281881-33D6-11D1-A000-BEAA90559D24}";

class ScheduleDataViewType final : public binding::InterfaceTypeDescription {
public:
    ScheduleDataViewType() : InterfaceTypeDescription(u"kelvarn.schedule.XScheduleDataView", GetRikXScheduleDataView()) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence& args) const override {
        result.Clear();
        // Tested before the target is resolved, so a number above 2 leaves an empty result
        // whatever the target is.
        if (method > XScheduleDataView::kHasOtherView) return;
        auto& view = objmodel::detail::StubTarget<XScheduleDataView>(target, u"XScheduleDataView");
        switch (method) {
            case XScheduleDataView::kSetReference:
                // The two methods without a result leave the any cleared; only hasOtherView fills
                // it.
                view.setReference(objmodel::detail::InterfaceArgument(args, 0));
                return;
            case XScheduleDataView::kClearReference:
                view.clearReference();
                return;
            case XScheduleDataView::kHasOtherView:
                result.SetBool(view.hasOtherView());
                return;
            default:
                return;
        }
    }
};

}  // namespace

binding::InterfaceKey GetRikXScheduleDataView() {
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kIdText));
    return key;
}

const binding::TypeDescription* GetXScheduleDataViewRoxType() {
    static binding::detail::Immortal<const ScheduleDataViewType> type;
    return type.get();
}

void QueryXScheduleDataView(binding::Reference<XScheduleDataView>& out, binding::XInterface* object) {
    out.Clear();
    out = binding::QueryInterfaceAs<XScheduleDataView>(object, GetRikXScheduleDataView());
}
