/*
 * Puts one TwGroupSortPage into a form dialog: the constructor picks form and title, LoadValues
 * fills the page from the configuration, and StoreValues writes it back and remembers whether
 * anything changed.
 */
#include "client/dialogs/TwGroupSortDialog.h"

#include "client/forms/FmxControl.h"
#include "core/remote/TwResourcePairTable.h"

using binding::UString;

TwGroupSortDialog::TwGroupSortDialog(const gui::Window& parent, bool grouping, TwBrowserConfig& config,
                                     const TwResourcePairTable* names)
    : TwFormDialog(parent, TwResId(grouping ? kGroupForm : kSortForm), nullptr, kStyle),
      grouping_(grouping),
      page_(grouping, names) {
    page_.SetConfig(&config);
    // A null table gives an empty kind, which leaves title at 0 and the form's own title in place.
    const UString kind = names != nullptr ? names->GetTableName() : UString();
    uint16_t title = 0;
    if (kind == UString(u"Event")) title = grouping ? kEventGroupTitle : kEventSortTitle;
    if (kind == UString(u"Participant")) title = grouping ? kParticipantGroupTitle : kParticipantSortTitle;
    if (title != 0) GetWindow().SetText(binding::Narrow(TwResId(title).LoadUString()));
}

void TwGroupSortDialog::LoadValues() {
    TwFormDialog::LoadValues();
    // The order matters: Bind makes the levels and loads the none text, FillLists needs both, and
    // Load can select only columns already listed. If the control is not found there are no
    // levels, and the two later calls change nothing.
    page_.Bind(GetControlList().Find(UString(grouping_ ? u"!DLG_GROUP" : u"!DLG_SORT"), nullptr));
    page_.FillLists();
    page_.Load();
}

void TwGroupSortDialog::StoreValues() {
    changed_ = page_.Store();
}
