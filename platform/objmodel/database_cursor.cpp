/*
 * Registers the database cursor's interface type at load, so that its name and key are known,
 * while calls through the type are refused.
 */
#include "platform/objmodel/database_cursor.h"

#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"

namespace objmodel {

namespace {

class DatabaseCursorType final : public binding::InterfaceTypeDescription {
public:
    DatabaseCursorType() : InterfaceTypeDescription(u"kelvarn.one.data.XDatabaseCursor", DatabaseCursorKey()) {}
    // Throws before looking at the target or the method number, since a row set handed out as a
    // pointer means nothing in another process.
    void InvokeMethod(binding::Any&, binding::XInterface*, uint32_t, const binding::Sequence&) const override {
        throw binding::RbSystemException(binding::UString(u"stub: a database cursor stays in its process"));
    }
};

}  // namespace

binding::InterfaceKey DatabaseCursorKey() {
    // The parse result is dereferenced untested, so the literal has to remain a well-formed id.
    static const binding::InterfaceKey key =
        binding::KeyOf(*binding::InterfaceId::Parse("{E2291C43-33D6-11D1-A000-BEAA90559D24}"));
    return key;
}

const binding::TypeDescription* XDatabaseCursorType() {
    static binding::detail::Immortal<const DatabaseCursorType> type;
    // Registration sits in the static's initialiser, so repeated calls register nothing twice.
    static const binding::TypeDescription* registered = [] {
        binding::RegisterType(type.get());
        return type.get();
    }();
    return registered;
}

namespace {
[[maybe_unused]] const bool kRegisteredAtLoad = XDatabaseCursorType() != nullptr;
}  // namespace

}  // namespace objmodel
