/*
 * Puts up the form that asks for an option set's name; any nonzero style replaces the window
 * title, and the name field is looked up on request.
 */
#include "client/dialogs/TwRenameOptionSetDialog.h"

#include "client/forms/FmxControl.h"

TwRenameOptionSetDialog::TwRenameOptionSetDialog(const gui::Window& parent, uint8_t style)
    : TwFormDialog(parent, TwResId(kForm), nullptr) {
    if (style != 0) GetWindow().SetText(binding::Narrow(TwResId(kStyleTitle).LoadUString()));
}

gui::Window TwRenameOptionSetDialog::GetNameField() {
    FmxControl* control = GetControlList().Find(binding::UString(u"!OptionName_Edit"), nullptr);
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}
