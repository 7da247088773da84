/*
 * Lets a peer drive an object list by operation number: the stub unpacks the arguments from a
 * sequence of anys, calls the list and puts what it returns into the result any. The key comes
 * from the parsed id, and the type is built with that key. Registration happens during load,
 * through the same getter that later callers use.
 */
#include "platform/objmodel/property_set_list.h"

#include "platform/binding/immortal.h"
#include "platform/binding/sequence.h"
#include "platform/objmodel/stub_arguments.h"

namespace objmodel {

namespace {

using binding::Any;
using binding::Sequence;
using binding::XInterface;

constexpr const char* kPropertySetListIdText = "{E2291C10-33D6-11D1-A000-BEAA90559D24}";

class PropertySetListType final : public binding::InterfaceTypeDescription {
public:
    PropertySetListType() : InterfaceTypeDescription(u"kelvarn.one.util.XPropertySetList", PropertySetListKey()) {}

    // A wrong target throws before result is cleared. The case numbers follow the order of the
    // virtual functions in XPropertySetList, so a change of order there must be made here too. An
    // unknown number leaves result cleared.
    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& arguments) const override {
        XPropertySetList& list = detail::StubTarget<XPropertySetList>(target, u"XPropertySetList");
        result.Clear();
        switch (method) {
        case 0:
            // A type description travels as its name.
            if (const binding::TypeDescription* type = list.GetElementClass()) result.SetString(type->Name());
            return;
        case 1: return result.SetBool(list.HasElements());
        case 2: return result.SetInt32(list.GetCount());
        // The stub checks that the index is present and an integer; its range is left to the list.
        case 3: result = list.GetAt(detail::Int32Argument(arguments, 0)); return;
        case 4: result = list.InsertNewAt(detail::Int32Argument(arguments, 0)); return;
        case 5: return list.RemoveAt(detail::Int32Argument(arguments, 0));
        case 6: return list.RemoveAll();
        default: return;
        }
    }
};

}  // namespace

const binding::InterfaceId& PropertySetListId() {
    static const binding::InterfaceId id = *binding::InterfaceId::Parse(kPropertySetListIdText);
    return id;
}

// The function-local static lets the type's constructor ask for the key during load, whatever has
// been initialized by then.
binding::InterfaceKey PropertySetListKey() {
    static const binding::InterfaceKey key = binding::KeyOf(PropertySetListId());
    return key;
}

const binding::TypeDescription* XPropertySetListType() {
    static binding::detail::Immortal<const PropertySetListType> type;
    static const binding::TypeDescription* registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad = XPropertySetListType() != nullptr;
}  // namespace

}  // namespace objmodel
