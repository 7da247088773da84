/*
 * Lets a peer run the handheld configuration dialog by method number. InvokeMethod decodes the
 * preferences into a local list, lets execute edit that list, and encodes it again beside the
 * confirmation flag, because the peer's own list is out of reach. Bad arguments end in an
 * exception before the dialog is shown. The type description takes its key from the same function
 * that QueryXHandheldConfigDialog asks objects with.
 */
#include "core/remote/XHandheldConfigDialog.h"

#include "core/remote/TwScheduleRoxTypes.h"
#include "platform/binding/any.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

namespace {

constexpr const char* kIdText = "{E2281884-33D6-11D1-A000-BEAA90559D24}";

class StubType final : public binding::InterfaceTypeDescription {
public:
    StubType() : InterfaceTypeDescription(u"kelvarn.schedule.XPilotConfigDialog", GetRikXHandheldConfigDialog()) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence& args) const override {
        result.Clear();
        if (method != 0) return;
        auto& object = objmodel::detail::StubTarget<XHandheldConfigDialog>(target, u"XHandheldConfigDialog");
        // Arguments beyond the second are ignored. With one any given, the exception carries 1,
        // the position of the first missing argument.
        if (args.ElementType() != binding::AnyType() || args.Length() < 2) {
            throw binding::IllegalArgumentException(u"stub: argument missing", static_cast<int16_t>(args.Length()));
        }
        TwPropertyValueList values;
        if (!ListFromAny(args.Element<binding::Any>(0), values)) {
            throw binding::IllegalArgumentException(u"stub: argument of another type", 0);
        }
        // The categories go on as received; making sense of their type is left to the dialog.
        const bool confirmed = object.execute(values, args.Element<binding::Any>(1));
        binding::Sequence outs(binding::AnyType(), 2);
        outs.Element<binding::Any>(0).SetBool(confirmed);
        // The list goes back whether or not the user confirmed, so a caller must look at the flag
        // in slot 0 first.
        ListToAny(outs.Element<binding::Any>(1), values);
        result.SetSequence(outs);
    }
};

}  // namespace

binding::InterfaceKey GetRikXHandheldConfigDialog() {
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kIdText));
    return key;
}

const binding::TypeDescription* GetXHandheldConfigDialogRoxType() {
    static binding::detail::Immortal<const StubType> type;
    return type.get();
}

void QueryXHandheldConfigDialog(binding::Reference<XHandheldConfigDialog>& out, binding::XInterface* object) {
    out.Clear();
    out = binding::QueryInterfaceAs<XHandheldConfigDialog>(object, GetRikXHandheldConfigDialog());
}
