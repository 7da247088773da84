/*
 * Connects three controls to a user's stored defaults, translating between code and displayed name
 * through the property code tables. Bind must come first, since it finds the controls and
 * preselects the lists; the Load methods then select by code, and the getters turn the selected
 * text back into a code. The two free functions do the translation and mirror each other, one
 * going from text to code, the other from code to list entry.
 */
#include "client/explorer/TwDefaultReminderBlock.h"

#include <algorithm>
#include <string>

#include "client/forms/FmxControl.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/remote/TwResourceCodeTable.h"

namespace {

using binding::UString;

constexpr char16_t kResourceClass[] = u"TwResource";
constexpr char16_t kReminderDistance[] = u"ReminderDistance";
constexpr char16_t kAccessLevel[] = u"AccessLevel";

gui::Window WindowOf(FmxControl* page, const char16_t* name) {
    FmxControl* control = page != nullptr ? page->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

}  // namespace

bool FindPropertyCode(const char16_t* className, const char16_t* property, const std::string& text, uint16_t& code) {
    const TwResourceCodeTable* table = TwPropertyValueTexts::FindPropertyCodeTable(UString(className), UString(property));
    if (table == nullptr || text.empty()) return false;
    // Searched by hand: the table's own lookup answers 0, a code of its own
    // in some tables, for a name it does not hold.
    const UString wanted = binding::Wide(text);
    // Names and Codes are parallel arrays; the shorter one bounds the index, so an entry without a
    // partner is not looked at.
    const size_t count = std::min<size_t>(table->Names.size(), table->Codes.Count());
    // Counts down without using a wrapped index: for count 3 it visits 2, 1, 0. If two entries
    // have the same name, the later one wins.
    for (size_t i = count; i-- > 0;) {
        if (table->Names[i] != nullptr && *table->Names[i] == wanted) {
            code = table->Codes.GetAt(static_cast<uint16_t>(i));
            return true;
        }
    }
    return false;
}

void SelectPropertyCode(gui::ListBox& list, const char16_t* className, const char16_t* property, uint16_t code) {
    const TwResourceCodeTable* table = TwPropertyValueTexts::FindPropertyCodeTable(UString(className), UString(property));
    if (list.IsEmpty() || table == nullptr) return;
    const size_t count = std::min<size_t>(table->Names.size(), table->Codes.Count());
    for (size_t i = count; i-- > 0;) {
        // An entry with the code but no name cannot be shown, so the search goes on to earlier
        // ones.
        if (table->Codes.GetAt(static_cast<uint16_t>(i)) == code && table->Names[i] != nullptr) {
            list.SelectEntry(binding::Narrow(*table->Names[i]));
            return;
        }
    }
}

void TwDefaultReminderBlock::Bind(FmxControl* page, bool readOnly) {
    alarm_ = gui::CheckBox::From(WindowOf(page, u"!DefaultAlarm_OnOff"));
    distance_ = gui::ListBox::From(WindowOf(page, u"!ReminderDistance:Dialog"));
    access_ = gui::ListBox::From(WindowOf(page, u"AccessLevel"));
    readOnly_ = readOnly;
    for (gui::ListBox* list : {&distance_, &access_}) {
        if (!list->IsEmpty() && list->GetEntryCount() != 0) list->SelectEntryPos(0);
    }
    if (!readOnly) return;
    if (!alarm_.IsEmpty()) alarm_.Enable(false);
    if (!distance_.IsEmpty()) distance_.Enable(false);
    if (!access_.IsEmpty()) access_.Enable(false);
}

void TwDefaultReminderBlock::LoadAccessLevel(uint16_t code) {
    SelectPropertyCode(access_, kResourceClass, kAccessLevel, code);
}

void TwDefaultReminderBlock::LoadReminderDistance(uint16_t code) {
    SelectPropertyCode(distance_, kResourceClass, kReminderDistance, code);
}

void TwDefaultReminderBlock::SetAlarmOn(bool on) {
    if (!alarm_.IsEmpty()) alarm_.SetChecked(on);
}

bool TwDefaultReminderBlock::IsAlarmOn() const {
    return !alarm_.IsEmpty() && alarm_.IsChecked();
}

uint16_t TwDefaultReminderBlock::GetReminderDistance(uint16_t fallback) const {
    // Starts as the fallback and is overwritten only by a hit: with fallback 3 and a selected text
    // the table lacks, 3 comes back.
    uint16_t code = fallback;
    if (!distance_.IsEmpty()) (void)FindPropertyCode(kResourceClass, kReminderDistance, distance_.GetSelectEntry(), code);
    return code;
}

uint16_t TwDefaultReminderBlock::GetAccessLevel(uint16_t fallback) const {
    uint16_t code = fallback;
    if (!access_.IsEmpty()) (void)FindPropertyCode(kResourceClass, kAccessLevel, access_.GetSelectEntry(), code);
    return code;
}
