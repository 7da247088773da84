/*
 * Carries calls from peers to the two name interfaces. Each stub first gets the typed target, then
 * clears the result, picks the method by number and stores the answer as an any. The getters
 * create and register one stub per interface, and a constant at the end calls them at load.
 */
#include "platform/objmodel/name_lookup.h"

#include "platform/binding/immortal.h"
#include "platform/objmodel/stub_arguments.h"

namespace objmodel {

namespace {

using detail::KeyOfText;
using detail::Registered;

using binding::Any;
using binding::Sequence;
using binding::XInterface;

constexpr const char* kPropertyNameTranslationIdText = "{E2291C40-33D6-11D1-A000-BEAA90559D24}";

class NameLookupType final : public binding::InterfaceTypeDescription {
public:
    NameLookupType() : InterfaceTypeDescription(u"kelvarn.one.util.XNameLookup", binding::keys::kXNameLookup) {}

    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& arguments) const override {
        // The target is resolved before the result is cleared, so when it lacks the interface the
        // exception leaves the caller's result as it was.
        XNameLookup& lookup = detail::StubTarget<XNameLookup>(target, u"XNameLookup");
        result.Clear();
        switch (method) {
        case 0:
            // A type description travels as its name.
            if (const binding::TypeDescription* type = lookup.getEntryType()) result.SetString(type->Name());
            return;
        case 1: return result.SetBool(lookup.hasEntries());
        // The any is passed on as the lookup made it, so an unknown name arrives as the text
        // answer and not as an exception.
        case 2: result = lookup.lookup(detail::StringArgument(arguments, 0)); return;
        case 3: return result.SetSequence(lookup.getNames());
        case 4: return result.SetBool(lookup.contains(detail::StringArgument(arguments, 0)));
        default: return;
        }
    }
};

class PropertyNameTranslationType final : public binding::InterfaceTypeDescription {
public:
    PropertyNameTranslationType()
        : InterfaceTypeDescription(u"kelvarn.one.util.XPropertyNameTranslation", PropertyNameTranslationKey()) {}

    void InvokeMethod(Any& result, XInterface* target, uint32_t method, const Sequence& arguments) const override {
        XPropertyNameTranslation& translation =
            detail::StubTarget<XPropertyNameTranslation>(target, u"XPropertyNameTranslation");
        result.Clear();
        // Other numbers leave with a void result before the arguments are read, so they raise no
        // argument error.
        if (method != 0) return;
        // getDisplayName fills an out parameter, so the text is collected in a local before it
        // goes into the result.
        binding::UString name;
        translation.getDisplayName(name, detail::StringArgument(arguments, 0));
        result.SetString(name);
    }
};

}  // namespace

// The stub's constructor asks for this key during load, so it is built on first use and does not
// depend on the order of static initialisers.
binding::InterfaceKey PropertyNameTranslationKey() {
    static const binding::InterfaceKey key =
        binding::KeyOf(*binding::InterfaceId::Parse(kPropertyNameTranslationIdText));
    return key;
}

const binding::TypeDescription* XNameLookupType() {
    static binding::detail::Immortal<const NameLookupType> type;
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

const binding::TypeDescription* XPropertyNameTranslationType() {
    static binding::detail::Immortal<const PropertyNameTranslationType> type;
    static const binding::TypeDescription* registered = Registered(type);
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad =
    XNameLookupType() != nullptr && XPropertyNameTranslationType() != nullptr;
}  // namespace

}  // namespace objmodel
