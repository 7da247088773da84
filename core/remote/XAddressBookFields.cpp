/*
 * Lets a peer call getFields on an XAddressBookFields object by method number. InvokeMethod runs
 * the call on local outs and packs them into one result, which is how the peer gets them back. The
 * type description is built on first use and its constructor asks for the interface key, so the
 * key is ready whatever the load order.
 */
#include "core/remote/XAddressBookFields.h"

#include "platform/binding/any.h"
#include "platform/binding/immortal.h"
#include "platform/binding/interface_id.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

namespace {

constexpr const char* kIdText = "{E2281885-33D6-11D1-A000-BEAA90559D24}";

class StubType final : public binding::InterfaceTypeDescription {
public:
    StubType() : InterfaceTypeDescription(u"kelvarn.schedule.XAddressBookFields", GetRikXAddressBookFields()) {}

    void InvokeMethod(binding::Any& result, binding::XInterface* target, uint32_t method,
                      const binding::Sequence& /*args*/) const override {
        result.Clear();
        // An unknown number leaves the result void and does not touch the target.
        if (method != 0) return;
        auto& object = objmodel::detail::StubTarget<XAddressBookFields>(target, u"XAddressBookFields");
        binding::UString location;
        binding::Sequence fields(binding::StringType());
        binding::Sequence columns(binding::StringType());
        object.getFields(location, fields, columns);
        // The slots follow the parameter order of getFields. Fields and columns are both string
        // sequences, so swapping them would pass every type check.
        binding::Sequence outs(binding::AnyType(), 3);
        outs.Element<binding::Any>(0).SetString(location);
        outs.Element<binding::Any>(1).SetSequence(fields);
        outs.Element<binding::Any>(2).SetSequence(columns);
        result.SetSequence(outs);
    }
};

}  // namespace

binding::InterfaceKey GetRikXAddressBookFields() {
    static const binding::InterfaceKey key = binding::KeyOf(*binding::InterfaceId::Parse(kIdText));
    return key;
}

const binding::TypeDescription* GetXAddressBookFieldsRoxType() {
    static binding::detail::Immortal<const StubType> type;
    return type.get();
}

void QueryXAddressBookFields(binding::Reference<XAddressBookFields>& out, binding::XInterface* object) {
    out.Clear();
    out = binding::QueryInterfaceAs<XAddressBookFields>(object, GetRikXAddressBookFields());
}
