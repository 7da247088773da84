/*
 * Answers the questions that the options and form code ask through two provider interfaces, and
 * passes each on to the place that knows: the running session, the property value texts, or a
 * callback held by the registry. InstallProviders puts the one registry into both provider slots
 * and RemoveProviders takes it out again. Answers that need a session use GetIfExists and have a
 * fallback for when there is none, so asking does not start one.
 */
#include "client/session/TwHookRegistry.h"

#include "client/options/TwOptions.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwClientSession.h"
#include "client/session/TwHelpIdMap.h"
#include "client/session/TwPropertyValueTexts.h"
#include "client/session/TwServerConnection.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/items/TwResource.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/settings.h"

// Built on the first call and shared from then on; getting it installs nothing, which is left to
// InstallProviders.
TwHookRegistry& TwHookRegistry::Get() {
    static TwHookRegistry registry;
    return registry;
}

void TwHookRegistry::InstallProviders() {
    TwOptionsProvider::Install(this);
    FmxFormServices::Install(this);
}

void TwHookRegistry::RemoveProviders() {
    // Each slot is cleared only while it still holds this registry, so a provider that someone
    // else installed in the meantime stays in place.
    if (TwOptionsProvider::Get() == this) TwOptionsProvider::Install(nullptr);
    if (FmxFormServices::Get() == this) FmxFormServices::Install(nullptr);
}

TwOptions* TwHookRegistry::GetOptions() {
    TwClientSession* session = TwClientSession::GetIfExists();
    // The pointer leads into the session's own options, so it must not be kept beyond the session.
    return session != nullptr ? &session->GetOptions() : nullptr;
}

binding::UString TwHookRegistry::GetLocalHostName() {
    // The host of the session's local server: the machine's name, or
    // "localhost".
    TwClientSession* session = TwClientSession::GetIfExists();
    const tools::Ref<TwScheduleServer> server = session != nullptr ? session->GetLocalServer() : nullptr;
    return server ? server->GetHostName() : binding::UString();
}

bool TwHookRegistry::GetLoggedInUser(const TwCalendarServerPath& path, binding::UString& uid,
                                     binding::UString& login) {
    // Only a context there already: a look-up never connects.
    TwClientSession* session = TwClientSession::GetIfExists();
    const std::shared_ptr<TwServerConnection> connection =
        session != nullptr ? session->FindServerConnection(path) : nullptr;
    // A raw pointer; the connection held above stays referenced until the return, while the view
    // is in use.
    LocalDataView* view = connection ? connection->GetConnectedDataView().object : nullptr;
    const std::shared_ptr<const TwResource> user = view != nullptr ? view->GetUser() : nullptr;
    // On false, uid and login keep whatever the caller had in them.
    if (!user) return false;
    uid = user->Uid;
    login = user->Login;
    return true;
}

int TwHookRegistry::RunFolderDialog(FolderKind kind, TwEnvironmentOptions& environment, TwOptions& options) {
    // 0 is also the result when no dialog callback is set.
    return folderDialog_ ? folderDialog_(kind, environment, options) : 0;
}

const TwResourcePairTable* TwHookRegistry::GetItemKindNameTable(const binding::UString& kind) {
    return TwPropertyValueTexts::GetItemKindNameTable(kind);
}

// Only a running session's map: help ids never start a session.
uint16_t TwHookRegistry::LookupHelpId(const binding::UString& key) {
    // Lookup gives 0 for an unknown key too, so callers cannot tell that from a missing session.
    if (TwClientSession* session = TwClientSession::GetIfExists()) return session->GetHelpIdMap().Lookup(key);
    return 0;
}

uint16_t TwHookRegistry::GetFirstWeekDay() {
    if (TwClientSession* session = TwClientSession::GetIfExists()) return session->GetOptions().FirstWeekDay;
    return GetLocaleFirstWeekDay();
}

uint16_t TwHookRegistry::GetLocaleFirstWeekDay() {
    // Shifts a day counted from 0 to one counted from 1: 0 becomes 1 and 6 becomes 7. The
    // remainder keeps the result within 1 to 7, so a 7 becomes 1.
    return static_cast<uint16_t>(gui::Settings::GetInternational().firstWeekday % 7 + 1);
}

namespace {

TwPropertyValueTexts::DataView ServerViewOf(const FmxFormServices::DataView& view) {
    // The forms hold a general data view, while the value text functions take the remote one, so
    // its interface is queried here on each call.
    return binding::QueryInterfaceAs<XRemoteScheduleDataView>(view.get(), GetRikXRemoteScheduleDataView());
}

}  // namespace

void TwHookRegistry::GetPropertyValueTexts(std::vector<binding::UString>& out, const DataView& dataView,
                                           const binding::UString& className, const binding::UString& property,
                                           const binding::UString& userId) {
    TwPropertyValueTexts::GetPropertyValueTexts(out, ServerViewOf(dataView), className, property, userId);
}

void TwHookRegistry::GetPropertyCodeText(binding::UString& out, const DataView&, const binding::UString& className,
                                         const binding::UString& property, uint16_t code) {
    // The data view is left unused: class, property and code are enough to find the text.
    TwPropertyValueTexts::GetPropertyCodeText(out, className, property, code);
}

uint16_t TwHookRegistry::GetPropertyCodeFromText(const DataView&, const binding::UString& className,
                                                 const binding::UString& property, const binding::UString& text) {
    return TwPropertyValueTexts::GetPropertyCodeFromText(className, property, text);
}

void TwHookRegistry::GetPropertyValueText(binding::UString& out, const DataView& dataView,
                                          const binding::UString& className, const binding::UString& property,
                                          const TwValueHolder& value, const binding::UString&) {
    binding::UString stored;
    // A value that holds no string gives an empty text, so the caller does not go on showing what
    // out held before.
    if (!ExtractUString(value, stored)) {
        out = binding::UString();
        return;
    }
    TwPropertyValueTexts::GetPropertyValueText(out, ServerViewOf(dataView), className, property, stored);
}

void TwHookRegistry::GetPropertyValueFromText(TwValueHolder& out, const DataView& dataView,
                                              const binding::UString& className, const binding::UString& property,
                                              const binding::UString& text, const binding::UString&) {
    binding::UString stored;
    TwPropertyValueTexts::GetPropertyValueFromText(stored, ServerViewOf(dataView), className, property, text);
    // Runs whatever the conversion did; if it leaves stored alone, out receives an empty string.
    InsertUString(out, stored);
}

void TwHookRegistry::LoadComponent(const binding::UString& address, const binding::UString& targetFrame, int32_t flags,
                                   const std::vector<binding::NamedValue>& args) const {
    const auto loader = [&]() -> const ComponentLoader& {
        // The address is tested first, so a "macro:" address goes to macroRunner_ even with the
        // "_hidden" frame and an "AsTemplate" argument.
        if (address.View().starts_with(u"macro:")) return macroRunner_;
        if (targetFrame == binding::UString(u"_hidden")) {
            for (const binding::NamedValue& arg : args) {
                // The presence of the argument decides; its value is not looked at.
                if (arg.name == binding::UString(u"AsTemplate")) return templatePrinter_;
            }
        }
        return componentLoader_;
    };
    const ComponentLoader& chosen = loader();
    // An unset callback means nothing is loaded; there is no falling back from one loader to
    // another.
    if (chosen) chosen(address, targetFrame, flags, args);
}
