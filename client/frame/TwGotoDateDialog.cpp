/*
 * Carries one date between date_ and the form's date field, which is looked up by name each time.
 * A form without that field leaves date_ untouched.
 */
#include "client/frame/TwGotoDateDialog.h"

#include "client/forms/FmxControl.h"
#include "platform/gui/date_field.h"
#include "platform/tools/date_time.h"

namespace {

constexpr char16_t kGotoDate[] = u"!GotoDate";

}  // namespace

TwGotoDateDialog::TwGotoDateDialog(const gui::Window& parent, uint32_t date)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle), date_(date) {}

void TwGotoDateDialog::LoadValues() {
    FmxControl* field = GetControlList().Find(binding::UString(kGotoDate), nullptr);
    if (!field) return;
    gui::DateField date = gui::DateField::From(field->GetWindow(true));
    // A number the field does not take as a date shows as an empty field; left empty, StoreValues
    // keeps the number.
    if (!date.SetDate(tools::Date(date_))) date.SetEmpty();
}

void TwGotoDateDialog::StoreValues() {
    FmxControl* field = GetControlList().Find(binding::UString(kGotoDate), nullptr);
    if (!field) return;
    const gui::DateField date = gui::DateField::From(field->GetWindow(true));
    // An emptied field leaves the date as it was.
    if (!date.IsEmpty()) date_ = date.GetDate().GetDate();
}
