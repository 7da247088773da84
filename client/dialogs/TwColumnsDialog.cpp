/*
 * Hosts the columns page in form 322: one container serves both to bind the controls and to widen
 * the two lists, and StoreValues records whether the configuration changed.
 */
#include "client/dialogs/TwColumnsDialog.h"

#include "client/forms/FmxControl.h"

TwColumnsDialog::TwColumnsDialog(const gui::Window& parent, TwBrowserConfig& config, const TwResourcePairTable* names)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle), page_(names), config_(config) {}

void TwColumnsDialog::LoadValues() {
    TwFormDialog::LoadValues();
    FmxControl* form = GetControlList().Find(binding::UString(u"!DLG_COLLUMNS"), nullptr);
    page_.Bind(form);
    page_.Load(&config_, true, form);
}

void TwColumnsDialog::StoreValues() {
    changed_ = page_.Store();
}
