/*
 * Presents a list of environment options to scripts as a named-uid lookup and adds the default uid
 * as a second interface. The base class is given the list and the two property names, while
 * makeEntry wraps one element as a configuration. The default uid is read from the session's
 * options on request, so nothing is cached here.
 */
#include "client/scripting/TwDefaultNamedUidAccess.h"

#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwOptions.h"
#include "client/options/TwUIConfiguration.h"
#include "client/session/TwClientSession.h"
#include "platform/binding/immortal.h"
#include "platform/binding/property_set.h"
#include "platform/gui/application.h"
#include "platform/osl/mutex.h"

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;

TwDefaultNamedUidAccess::TwDefaultNamedUidAccess(TwValueList* list)
    : TwNamedUidAccess(UString(u"Name"), UString(u"Uid"), list) {}

const binding::ClassRecord* TwDefaultNamedUidAccess::StaticClassRecord() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwNamedUidAccess", TwNamedUidAccess::StaticClassRecord(), {objmodel::XDefaultUidType()}, {}});
    return record.get();
}

bool TwDefaultNamedUidAccess::queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) {
    // Answered before the base because this class adds the interface; other keys fall through to
    // it.
    if (key == objmodel::DefaultUidKey()) {
        out.Set(static_cast<objmodel::XDefaultUid*>(this));
        return true;
    }
    return TwNamedUidAccess::queryInterface(key, out);
}

void TwDefaultNamedUidAccess::getDefaultUid(UString& out) {
    // Held until return, so the options are read and copied under the global lock.
    osl::Guard guard(gui::Application::GetGlobalLock());
    out = TwClientSession::Get().GetOptions().DefaultEnvironmentUid;
}

Any TwDefaultNamedUidAccess::makeEntry(TwObject& element) {
    Any out;
    const auto* environment = dynamic_cast<const TwEnvironmentOptions*>(&element);
    // An element of another type yields an empty Any, not an exception.
    if (environment == nullptr) return out;
    const Reference<binding::XPropertyAccessor> set = TwUIConfiguration::CreateForView(*environment);
    out.SetInterface(Reference<XInterface>(set.get()), binding::XPropertyAccessorType());
    return out;
}
