/*
 * Makes the synchronisation call-back callable by number. InvokeMethod accepts method 0 only,
 * checks the step code, reads the three objects from the first argument places and stores the
 * short answer in the result.
 */
#include "core/remote/XSynchronizeCallback.h"

#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

namespace {

constexpr const char* kIdText = "{E2281882-33D6-11D1-A000-BEAA90559D24}";

class StubType final : public binding::InterfaceTypeDescription {
public:
    StubType() : InterfaceTypeDescription(u"kelvarn.schedule.XSynchronizeCallback", GetRikXSynchronizeCallback()) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence& args) const override {
        result.Clear();
        if (method != 0) return;
        auto& object = objmodel::detail::StubTarget<XSynchronizeCallback>(target, u"XSynchronizeCallback");
        int16_t step = 0;
        // The order matters: the fourth argument can be read as an any only once the sequence is
        // known to hold anys and at least four of them. A call with three arguments stops at the
        // length test and reports position 3, like one whose step is no short.
        if (args.ElementType() != binding::AnyType() || args.Length() < 4 ||
            !args.Element<binding::Any>(3).GetInt16(step)) {
            throw binding::IllegalArgumentException(u"stub: argument is not a short", 3);
        }
        result.SetInt16(object.onSynchronize(objmodel::detail::InterfaceArgument(args, 0),
                                             objmodel::detail::InterfaceArgument(args, 1),
                                             objmodel::detail::InterfaceArgument(args, 2), step));
    }
};

}  // namespace

binding::InterfaceKey GetRikXSynchronizeCallback() {
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kIdText));
    return key;
}

const binding::TypeDescription* GetXSynchronizeCallbackRoxType() {
    static binding::detail::Immortal<const StubType> type;
    return type.get();
}

void QueryXSynchronizeCallback(binding::Reference<XSynchronizeCallback>& out, binding::XInterface* object) {
    // Clearing first drops out's own hold, so object must be kept alive by another reference.
    out.Clear();
    out = binding::QueryInterfaceAs<XSynchronizeCallback>(object, GetRikXSynchronizeCallback());
}
