/*
 * Lets a peer run a configuration dialog over two objects by method number. The stub takes both
 * objects from the argument sequence and hands them to execute; since there are no outs, the
 * answer is a plain bool and not a sequence. The key function serves both the type description and
 * QueryXPilotConfigDialog.
 */
#include "core/remote/XPilotConfigDialog.h"

#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

namespace {

constexpr const char* kIdText = "{E2281884-33D6-11D1-A000-BEAA90559D24}";

class StubType final : public binding::InterfaceTypeDescription {
public:
    StubType() : InterfaceTypeDescription(u"kelvarn.schedule.XPilotConfigDialog", GetRikXPilotConfigDialog()) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence& args) const override {
        result.Clear();
        // Tested before the target is resolved, so a number other than 0 returns void for any
        // target.
        if (method != 0) return;
        auto& object = objmodel::detail::StubTarget<XPilotConfigDialog>(target, u"XPilotConfigDialog");
        result.SetBool(object.execute(objmodel::detail::InterfaceArgument(args, 0),
                                      objmodel::detail::InterfaceArgument(args, 1)));
    }
};

}  // namespace

binding::InterfaceKey GetRikXPilotConfigDialog() {
    // The parse result is dereferenced without a check, so kIdText must stay a well-formed id.
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kIdText));
    return key;
}

const binding::TypeDescription* GetXPilotConfigDialogRoxType() {
    static binding::detail::Immortal<const StubType> type;
    return type.get();
}

void QueryXPilotConfigDialog(binding::Reference<XPilotConfigDialog>& out, binding::XInterface* object) {
    out.Clear();
    out = binding::QueryInterfaceAs<XPilotConfigDialog>(object, GetRikXPilotConfigDialog());
}
