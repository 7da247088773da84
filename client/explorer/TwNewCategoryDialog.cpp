/*
 * Puts up form 326 and stores nothing itself, so the caller has to read the typed name through
 * GetNameField.
 */
#include "client/explorer/TwNewCategoryDialog.h"

#include "client/forms/FmxControl.h"

TwNewCategoryDialog::TwNewCategoryDialog(const gui::Window& parent)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle) {}

gui::Window TwNewCategoryDialog::GetNameField() {
    FmxControl* control = GetControlList().Find(binding::UString(u"!NewCategory_Edit"), nullptr);
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}
