/*
 * Lets peers look up an entry by uid and ask for the default entry's uid. Two stubs check the
 * target, clear the result and forward operation 0 to it. Each stub is built with a key made on
 * first use, and its getter registers it once, first called during load.
 */
#include "platform/objmodel/uid_lookup.h"

#include "platform/binding/immortal.h"
#include "platform/objmodel/stub_arguments.h"

namespace objmodel {

namespace {

using detail::KeyOfText;
using detail::Registered;

using binding::Any;
using binding::Sequence;
using binding::XInterface;


class UidLookupType final : public binding::InterfaceTypeDescription {
public:
    UidLookupType() : InterfaceTypeDescription(u"kelvarn.one.util.XUidLookup", UidLookupKey()) {}
    // A missing or non-string uid throws before lookupByUid is called. What the lookup returns
    // becomes the result as it is, so a void any for an unknown uid reaches the caller unchanged.
    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& arguments) const override {
        XUidLookup& lookup = detail::StubTarget<XUidLookup>(target, u"XUidLookup");
        result.Clear();
        if (method == 0) result = lookup.lookupByUid(detail::StringArgument(arguments, 0));
    }
};

class DefaultUidType final : public binding::InterfaceTypeDescription {
public:
    DefaultUidType() : InterfaceTypeDescription(u"kelvarn.one.util.XDefaultUid", DefaultUidKey()) {}
    // The interface hands the uid back through an out parameter, so the stub collects it in a
    // local string and then stores it in the result. An unknown method returns earlier, leaving
    // the result void instead of holding an empty string.
    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence&) const override {
        XDefaultUid& defaults = detail::StubTarget<XDefaultUid>(target, u"XDefaultUid");
        result.Clear();
        if (method != 0) return;
        binding::UString uid;
        defaults.getDefaultUid(uid);
        result.SetString(uid);
    }
};

}  // namespace

binding::InterfaceKey UidLookupKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C41-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

binding::InterfaceKey DefaultUidKey() {
    static const binding::InterfaceKey key = KeyOfText("{E2291C42-33D6-11D1-A000-BEAA90559D24}");
    return key;
}

const binding::TypeDescription* XUidLookupType() {
    static binding::detail::Immortal<const UidLookupType> type;
    // Later calls skip the registration and return the stored pointer.
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XDefaultUidType() {
    static binding::detail::Immortal<const DefaultUidType> type;
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

namespace {
// Initializing this constant calls the getters, so the types get registered without a caller
// having to ask for them first.
[[maybe_unused]] const bool kRegisteredAtLoad = XUidLookupType() != nullptr && XDefaultUidType() != nullptr;
}  // namespace

}  // namespace objmodel
