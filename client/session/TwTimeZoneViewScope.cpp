/*
 * Puts this object in place of the default data view source and restores the previous one at the
 * end, but only while it is still the installed one.
 */
#include "client/session/TwTimeZoneViewScope.h"

#include "client/session/TwPropertyValueTexts.h"

TwTimeZoneViewScope::TwTimeZoneViewScope(const LocalDataViewRef& view) : view_(view.ref.get()) {
    if (!view_) return;
    previous_ = TwPropertyValueTexts::GetDefaultDataViewSource();
    TwPropertyValueTexts::SetDefaultDataViewSource(this);
    installed_ = true;
}

TwTimeZoneViewScope::~TwTimeZoneViewScope() {
    // Scopes end in the reverse order they began (dialogs are modal).
    if (installed_ && TwPropertyValueTexts::GetDefaultDataViewSource() == this) {
        TwPropertyValueTexts::SetDefaultDataViewSource(previous_);
    }
}
