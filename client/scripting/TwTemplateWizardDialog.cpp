/*
 * Moves a template's title and printout between the record and two controls of the form, which are
 * looked up by name. LoadValues fills the controls and StoreValues reads them back into the same
 * record. The record is held by reference, so it must outlive the dialog. A control that is not
 * found is skipped, and its field then keeps its value.
 */
#include "client/scripting/TwTemplateWizardDialog.h"

#include <string>

#include "client/forms/FmxControl.h"
#include "client/frame/TwPrintTemplateInfo.h"
#include "core/values/ItemPropertyNames.h"
#include "platform/gui/list_box.h"

using binding::UString;

namespace {

constexpr const auto& kTitle = item_names::kTitle;
constexpr char16_t kPrintout[] = u"Printout";

}  // namespace

TwTemplateWizardDialog::TwTemplateWizardDialog(const gui::Window& parent, TwPrintTemplateInfo& info)
    : TwFormDialog(parent, TwResId(kForm), nullptr, 0x500), info_(info) {}

void TwTemplateWizardDialog::LoadValues() {
    if (FmxControl* title = GetControlList().Find(UString(kTitle), nullptr)) {
        title->GetWindow(true).SetText(binding::Narrow(info_.title));
    }
    if (FmxControl* printout = GetControlList().Find(UString(kPrintout), nullptr)) {
        // An empty printout selects "days", so a new record starts with a choice.
        gui::ListBox::From(printout->GetWindow(true))
            .SelectEntry(info_.printout.IsEmpty() ? std::string("days") : binding::Narrow(info_.printout));
    }
}

void TwTemplateWizardDialog::StoreValues() {
    if (FmxControl* title = GetControlList().Find(UString(kTitle), nullptr)) {
        info_.title = binding::Wide(title->GetWindow(true).GetText());
    }
    if (FmxControl* printout = GetControlList().Find(UString(kPrintout), nullptr)) {
        const std::string chosen = gui::ListBox::From(printout->GetWindow(true)).GetSelectEntry();
        // With no entry selected, the record keeps the printout it had.
        if (!chosen.empty()) info_.printout = binding::Wide(chosen);
    }
}
