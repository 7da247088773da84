/*
 * Opens the chooser's weekday boxes as a dialog and hands the edited mask back to the caller after
 * OK.
 */
#include "client/dialogs/TwWorkWeekDialog.h"

#include "client/forms/FmxControl.h"

TwWorkWeekDialog::TwWorkWeekDialog(const gui::Window& parent, uint16_t mask, uint16_t firstWeekday)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle) {
    chooser_.Bind(GetControlList().Find(binding::UString(u"!DLG_WORKWEEK"), nullptr), firstWeekday);
    chooser_.SetMask(mask);
}

int TwWorkWeekDialog::Run(const gui::Window& parent, uint16_t& mask, uint16_t firstWeekday) {
    TwWorkWeekDialog dialog(parent, mask, firstWeekday);
    const int result = dialog.Execute();
    if (result == 1) {
        const uint16_t chosen = dialog.GetChooser().GetMask();
        // Only the seven day bits are compared: with mask 0x9F and 0x1F chosen, nothing is written
        // and bit 7 survives.
        if (chosen != (mask & 0x7F)) mask = chosen;
    }
    return result;
}
