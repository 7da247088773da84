/*
 * Runs the colour chooser inside form 311 on a list that belongs to the caller. The constructor
 * only registers window creators on two generic controls; LoadValues then binds the chooser to the
 * form and shows the list, and StoreValues writes the box back into it.
 */
#include "client/dialogs/TwCategoryColorsDialog.h"

#include "client/forms/FmxControl.h"
#include "client/forms/FmxGenericControl.h"

using binding::UString;

TwCategoryColorsDialog::TwCategoryColorsDialog(const gui::Window& parent, TwViewCategoryColorList& list)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle), list_(list) {
    struct Creator {
        const char16_t* name;
        FmxGenericControl::WindowCreator create;
    };
    for (const Creator& creator : {Creator{u"!CategoryColors", &CreateColorListWindow},
                                   Creator{u"!StandardColorSet", &CreateColorSetWindow}}) {
        FmxControl* control = GetControlList().Find(UString(creator.name), nullptr);
        // SetWindowCreator belongs to generic controls, so the type test must come before the
        // static_cast; a control that is absent or of another type is skipped.
        if (control != nullptr && control->IsKindOf(FmxTypeTag::kGeneric)) {
            static_cast<FmxGenericControl*>(control)->SetWindowCreator(creator.create, 0);
        }
    }
}

void TwCategoryColorsDialog::LoadValues() {
    TwFormDialog::LoadValues();
    Bind(GetControlList().Find(UString(u"!DLG_CategoyColors"), nullptr));
    ShowList(list_);
}

void TwCategoryColorsDialog::StoreValues() {
    (void)StoreList(list_);
}

int TwCategoryColorsDialog::Run(const gui::Window& parent, TwViewCategoryColorList& list) {
    TwCategoryColorsDialog dialog(parent, list);
    return dialog.Execute();
}
