/*
 * Runs the free/busy settings form and lets the panel edit a record behind it. Run works on a copy
 * and hands it back when the dialog ends with 1, so changes the panel has already written are
 * dropped on any other end.
 */
#include "client/dialogs/TwBusyWindowOptionsDialog.h"

#include "client/forms/FmxControl.h"
#include "client/options/TwBusyWindowOptions.h"

TwBusyWindowOptionsDialog::TwBusyWindowOptionsDialog(const gui::Window& parent, const LocalDataViewRef& dataView,
                                                     TwBusyWindowOptions& record)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle), panel_(dataView, record) {
    // The form engine fills the lists through the view.
    if (dataView.ref) GetControlList().GetTranslator().SetDataView(FmxFormServices::DataView(dataView.ref.get()));
}

void TwBusyWindowOptionsDialog::LoadValues() {
    TwFormDialog::LoadValues();
    // Bound after the base has loaded the form, so the panel's values go in last. Bind accepts
    // null if the container is not found.
    panel_.Bind(GetControlList().Find(binding::UString(u"!DialogBusyWindowOptions"), nullptr));
}

int TwBusyWindowOptionsDialog::Run(const gui::Window& parent, const LocalDataViewRef& dataView,
                                   TwBusyWindowOptions& options) {
    // Declared before the dialog and so destroyed after it, as the panel keeps a reference to this
    // record.
    TwBusyWindowOptions copy = options;
    TwBusyWindowOptionsDialog dialog(parent, dataView, copy);
    const int result = dialog.Execute();
    if (result == 1) options = copy;
    return result;
}
