/*
 * Puts a combo box window behind the list box logic of the base class, which supplies the texts
 * and the style. The choice is read and written as the window's whole text, so several entries
 * travel as one string joined by commas.
 */
#include "client/forms/FmxComboBoxControl.h"

#include "platform/gui/combo_box.h"

FmxComboBoxControl::FmxComboBoxControl(FmxControl* parent, FmxControlList& list, FmxControlHandler* handler,
                                       const TwResId& id, bool readNow)
    : FmxListBoxControl(parent, list, handler, id, readNow, kType, true) {}

gui::Window FmxComboBoxControl::CreateControlWindow() {
    gui::ComboBox box = gui::ComboBox::Create(GetParentWindow(), GetStyle());
    if (GetBoxOption()) {
        box.SetMultiEntry(true);
        box.SetSeparator(',');
    }
    if (box.GetEntryCount() == 0) {
        // Not done through FillEntries: that asks GetWindow, which has no window stored until this
        // method returns and would start creating another.
        for (const auto& text : FillTexts()) box.InsertEntry(ToWindowText(text));
    }
    return box;
}

void FmxComboBoxControl::FillEntries() {
    gui::ComboBox box = gui::ComboBox::From(GetWindow(true));
    box.Clear();
    for (const auto& text : FillTexts()) box.InsertEntry(ToWindowText(text));
}

std::string FmxComboBoxControl::CurrentText() {
    return GetWindow(true).GetText();
}

void FmxComboBoxControl::ShowText(const std::string& text) {
    GetWindow(true).SetText(text);
}
