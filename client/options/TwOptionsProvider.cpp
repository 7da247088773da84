/*
 * Keeps the installed provider as a plain pointer that it does not own, and supplies the answers
 * of a provider that overrides neither optional query.
 */
#include "client/options/TwOptionsProvider.h"

namespace {

// Set and read on the GUI thread only.
TwOptionsProvider* g_provider = nullptr;

}  // namespace

void TwOptionsProvider::Install(TwOptionsProvider* provider) { g_provider = provider; }

TwOptionsProvider* TwOptionsProvider::Get() { return g_provider; }

const TwResourcePairTable* TwOptionsProvider::GetItemKindNameTable(const binding::UString&) { return nullptr; }

// Both output texts are left untouched.
bool TwOptionsProvider::GetLoggedInUser(const TwCalendarServerPath&, binding::UString&, binding::UString&) {
    return false;
}
