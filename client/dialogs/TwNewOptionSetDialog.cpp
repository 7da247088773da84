/*
 * Finds the dialog's controls by name on each call and holds none of them, so a caller fills and
 * reads the fields itself around Execute.
 */
#include "client/dialogs/TwNewOptionSetDialog.h"

#include "client/forms/FmxControl.h"

using binding::UString;

namespace {

gui::Window WindowOf(TwFormDialog& dialog, const char16_t* name) {
    FmxControl* control = dialog.GetControlList().Find(UString(name), nullptr);
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

}  // namespace

TwNewOptionSetDialog::TwNewOptionSetDialog(const gui::Window& parent, uint8_t style)
    : TwFormDialog(parent, TwResId(kForm), nullptr) {
    // Style 0 keeps the title that comes with the form; any other value replaces it with the
    // loaded text.
    if (style != 0) GetWindow().SetText(binding::Narrow(TwResId(kStyleTitle).LoadUString()));
}

gui::Window TwNewOptionSetDialog::GetNameField() {
    return WindowOf(*this, u"!OptionName_Edit");
}

gui::Window TwNewOptionSetDialog::GetBasedOnCheck() {
    return WindowOf(*this, u"!OptionNewBasedOnOld");
}

gui::Window TwNewOptionSetDialog::GetBaseList() {
    return WindowOf(*this, u"!OptionListLokal");
}
