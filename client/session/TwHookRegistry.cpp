#include "client/session/TwHookRegistry.h"

#include "client/options/TwOptions.h"
#include "client/session/TwClientSession.h"
#include "platform/gui/settings.h"

TwHookRegistry& TwHookRegistry::Get() {
    static TwHookRegistry registry;
    return registry;
}

void TwHookRegistry::InstallProviders() {
    TwOptionsProvider::Install(this);
    FmxFormServices::Install(this);
}

void TwHookRegistry::RemoveProviders() {
    if (TwOptionsProvider::Get() == this) TwOptionsProvider::Install(nullptr);
    if (FmxFormServices::Get() == this) FmxFormServices::Install(nullptr);
}

TwOptions* TwHookRegistry::GetOptions() {
    TwClientSession* session = TwClientSession::GetIfExists();
    return session != nullptr ? &session->GetOptions() : nullptr;
}

binding::UString TwHookRegistry::GetLocalHostName() { return {}; }

int TwHookRegistry::RunFolderDialog(FolderKind kind, TwEnvironmentOptions& environment, TwOptions& options) {
    return folderDialog_ ? folderDialog_(kind, environment, options) : 0;
}

uint16_t TwHookRegistry::LookupHelpId(const binding::UString&) { return 0; }

uint16_t TwHookRegistry::GetFirstWeekDay() {
    if (TwClientSession* session = TwClientSession::GetIfExists()) return session->GetOptions().FirstWeekDay;
    return GetLocaleFirstWeekDay();
}

uint16_t TwHookRegistry::GetLocaleFirstWeekDay() {
    return static_cast<uint16_t>(gui::Settings::GetInternational().firstWeekday % 7 + 1);
}

void TwHookRegistry::GetPropertyValueTexts(std::vector<binding::UString>& out, const DataView&,
                                           const binding::UString&, const binding::UString&,
                                           const binding::UString&) {
    out.clear();
}

void TwHookRegistry::GetPropertyCodeText(binding::UString& out, const DataView&, const binding::UString&,
                                         const binding::UString&, uint16_t) {
    out = binding::UString();
}

uint16_t TwHookRegistry::GetPropertyCodeFromText(const DataView&, const binding::UString&, const binding::UString&,
                                                 const binding::UString&) {
    return 0xFFFF;
}

void TwHookRegistry::GetPropertyValueText(binding::UString& out, const DataView&, const binding::UString&,
                                          const binding::UString&, const TwValueHolder&, const binding::UString&) {
    out = binding::UString();
}

void TwHookRegistry::GetPropertyValueFromText(TwValueHolder&, const DataView&, const binding::UString&,
                                              const binding::UString&, const binding::UString&,
                                              const binding::UString&) {}
