/*
 * Lets the user pick, add, rename and remove option sets in a list box while the edits collect in
 * a TwOptionSetList. A set's line carries its Uid as entry data, and handlers go from the line to
 * the Uid to the entry. When another set becomes current, SelectEntry sets the buttons, the title
 * and, through ShowCurrent, the pages. BindControls must run before ShowOptionSets. StoreValues
 * hands the choice to the list and writes the list out only if the dialog owns it, which a
 * non-null ownList_ tells.
 */
#include "client/dialogs/TwOptionSetDialog.h"

#include <utility>

#include "client/dialogs/TwNewOptionSetDialog.h"
#include "client/dialogs/TwOptionSetEntry.h"
#include "client/dialogs/TwOptionSetList.h"
#include "client/dialogs/TwRenameOptionSetDialog.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxTabControl.h"
#include "client/options/TwNamedOptions.h"
#include "client/session/PostMessageBox.h"
#include "platform/gui/check_box.h"
#include "platform/gui/list_entry_data.h"
#include "platform/gui/message_box.h"

using binding::Narrow;
using binding::UString;

namespace {

constexpr char16_t kNameList[] = u"!OptionNameList";
constexpr char16_t kLocalCheck[] = u"!ShowOptionOnlyInThisFolders_Check";
constexpr char16_t kAddButton[] = u"!OptionName_Add";
constexpr char16_t kRemoveButton[] = u"!OptionName_Remove";
constexpr char16_t kRenameButton[] = u"!OptionName_Rename";
constexpr char16_t kTabControl[] = u"!FilterOrStyleTabControl";

UString Wide(std::string_view text) {
    return UString::FromBytes(text, UString::kCharsetUtf8);
}

void TellNameNotFree(const gui::Window& parent) {
    (void)gui::MessageBox(parent, gui::kMessageOk | gui::kMessageInfo,
                          Narrow(TwResId(TwOptionSetDialog::kNameNotFreeText).LoadUString()),
                          TwOptionSetDialog::kNameNotFreeText)
        .Execute();
}

}  // namespace

TwOptionSetDialog::TwOptionSetDialog(const gui::Window& parent, const TwResId& form, TwRunningOptionsState* state,
                                     const UString& kind, uint8_t style, const LocalDataViewRef& dataView,
                                     const UString& calendarUid)
    : TwFormDialog(parent, form, nullptr, kWindowStyle),
      dataView_(dataView),
      calendarUid_(calendarUid),
      ownList_(std::make_unique<TwOptionSetList>(state, kind)),
      style_(style) {
    // list_ is declared before ownList_ and so would be initialised first; it can take the pointer
    // only here, once ownList_ is built.
    list_ = ownList_.get();
    HandOverDataView();
}

TwOptionSetDialog::TwOptionSetDialog(const gui::Window& parent, const TwResId& form, TwOptionSetList& list,
                                     uint8_t style, const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwFormDialog(parent, form, nullptr, kWindowStyle),
      dataView_(dataView),
      calendarUid_(calendarUid),
      list_(&list),
      style_(style),
      current_(list.GetCurrent()) {
    HandOverDataView();
}

TwOptionSetDialog::~TwOptionSetDialog() {
    // The tab control outlives nothing of ours: its handlers go first.
    if (tabControl_ != nullptr) {
        gui::TabControl tabs = gui::TabControl::From(tabControl_->PeekWindow());
        // Both handlers set in BindControls capture this. The activate handler the tab control had
        // before is put back, so a later page change does not call into a destroyed dialog.
        tabs.SetDeactivateHandler(nullptr);
        tabs.SetActivateHandler(savedPageHandler_);
    }
}

void TwOptionSetDialog::HandOverDataView() {
    if (dataView_.ref) GetControlList().GetTranslator().SetDataView(FmxFormServices::DataView(dataView_.ref.get()));
    GetControlList().GetTranslator().SetUserId(calendarUid_);
}

gui::Window TwOptionSetDialog::WindowOf(const char16_t* name) {
    FmxControl* control = GetControlList().Find(UString(name), nullptr);
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

// Run this once per dialog: it saves the tab control's own activate handler before replacing it,
// and a second run would save the replacement, so OnActivatePage would call itself without end.
// Call SetNoSelectionEntry after it, since hasNoSelection_ is reset here.
void TwOptionSetDialog::BindControls() {
    hasNoSelection_ = false;
    nameList_ = gui::ListBox::From(WindowOf(kNameList));
    nameList_.SetSelectHandler([this] { OnNameListSelect(); });
    localCheck_ = WindowOf(kLocalCheck);
    localCheck_.SetClickHandler([this] { OnLocalClicked(); });
    addButton_ = WindowOf(kAddButton);
    addButton_.SetClickHandler([this] { OnAddClicked(); });
    removeButton_ = WindowOf(kRemoveButton);
    removeButton_.SetClickHandler([this] { OnRemoveClicked(); });
    renameButton_ = WindowOf(kRenameButton);
    renameButton_.SetClickHandler([this] { OnRenameClicked(); });
    FmxControl* tabs = GetControlList().Find(UString(kTabControl), nullptr);
    tabControl_ = tabs != nullptr && tabs->IsKindOf(FmxTypeTag::kTabControl) ? static_cast<FmxTabControl*>(tabs) : nullptr;
    if (tabControl_ != nullptr) {
        gui::TabControl window = gui::TabControl::From(tabControl_->GetWindow(true));
        savedPageHandler_ = window.GetActivateHandler();
        window.SetActivateHandler([this] { OnActivatePage(); });
        window.SetDeactivateHandler([this] { return OnDeactivatePage(); });
    }
}

void TwOptionSetDialog::SetNoSelectionEntry(const UString& text) {
    hasNoSelection_ = true;
    noSelectionText_ = text;
    // The line's data is its own text and not a Uid, so FindEntry finds no set for it and choosing
    // the line makes current_ null.
    noSelectionData_ = text;
}

void TwOptionSetDialog::ShowOptionSets() {
    if (list_ == nullptr) return;
    // Load destroys the entries, so a pointer kept from before would dangle.
    if (ownList_) current_ = nullptr;
    nameList_.Clear();
    if (hasNoSelection_) {
        const uint16_t pos = nameList_.InsertEntry(Narrow(noSelectionText_), 0);
        gui::SetListEntryData(nameList_, pos, Narrow(noSelectionData_));
    }
    if (ownList_) list_->Load(&nameList_);
    else list_->FillListBox(nameList_);
    // An own list asks the folder's settings and gets a template, not a working copy. Only its Uid
    // is used, to find the entry in the list that may be edited.
    const TwNamedOptions* chosen = ownList_ ? list_->FindRunningChoice()
                                            : (current_ != nullptr ? current_->GetSet() : nullptr);
    if (chosen != nullptr) {
        chosenUidAtStart_ = chosen->Uid;
        current_ = list_->FindEntry(chosenUidAtStart_);
        TwOptionSetList::SelectInListBox(chosenUidAtStart_, nameList_);
    } else if (hasNoSelection_) {
        // The folder's settings name no set: they show as a set of their own.
        if (TwOptionSetEntry* entry = list_->CreateDefaultEntry()) {
            const uint16_t pos = nameList_.InsertEntry(Narrow(entry->GetSet()->Name), 1);
            gui::SetListEntryData(nameList_, pos, Narrow(entry->GetSet()->Uid));
            nameList_.SelectEntryPos(pos);
            current_ = entry;
        }
    }
    SelectEntry(current_);
}

void TwOptionSetDialog::SelectEntry(TwOptionSetEntry* entry) {
    current_ = entry;
    const bool modifiable = entry != nullptr && !entry->readOnly;
    localCheck_.Enable(modifiable);
    gui::CheckBox::From(localCheck_).SetChecked(entry != nullptr && entry->local);
    removeButton_.Enable(modifiable);
    renameButton_.Enable(modifiable);
    addButton_.Enable(true);
    // The title is read from the selected line, so callers select the line before they come here.
    SetTitleName(Wide(nameList_.GetSelectEntry()));
    ShowCurrent();
}

void TwOptionSetDialog::SetTitleName(const UString& name) {
    GetWindow().SetText(Narrow(baseTitle_ + UString(u": ") + name));
}

bool TwOptionSetDialog::CanModifyCurrent(const TwOptionSetEntry* /*entry*/) const {
    return current_ != nullptr && !current_->readOnly;
}

void TwOptionSetDialog::OnNameListSelect() {
    // While changingLines_ is set, removing and inserting lines may move the selection; following
    // it would switch current_ in the middle of an edit.
    if (list_ == nullptr || changingLines_) return;
    const uint16_t pos = nameList_.GetSelectEntryPos();
    SelectEntry(pos == gui::kListNone ? nullptr : list_->FindEntry(Wide(gui::GetListEntryData(nameList_, pos))));
}

void TwOptionSetDialog::OnLocalClicked() {
    // Only the flag changes here. Store compares it with localAtLoad and moves the template when
    // the two differ.
    if (current_ != nullptr) current_->local = gui::CheckBox::From(localCheck_).IsChecked();
}

void TwOptionSetDialog::OnAddClicked() {
    if (list_ == nullptr) return;
    TwNewOptionSetDialog dialog(GetWindow(), style_);
    gui::ListBox bases = gui::ListBox::From(dialog.GetBaseList());
    gui::CheckBox basedOn = gui::CheckBox::From(dialog.GetBasedOnCheck());
    const std::string noSelection = Narrow(noSelectionText_);
    if (!bases.IsEmpty() && !nameList_.IsEmpty()) {
        bases.Clear();
        for (uint16_t pos = 0; pos < nameList_.GetEntryCount(); ++pos) {
            const uint16_t at = bases.InsertEntry(nameList_.GetEntry(pos));
            gui::SetListEntryData(bases, at, gui::GetListEntryData(nameList_, pos));
        }
        if (hasNoSelection_) bases.RemoveEntry(bases.GetEntryPos(noSelection));
        const uint16_t selected = nameList_.GetSelectEntryPos();
        if (selected != gui::kListNone && !(hasNoSelection_ && nameList_.GetEntry(selected) == noSelection)) {
            bases.SelectEntryPos(gui::FindListEntryData(bases, gui::GetListEntryData(nameList_, selected)));
            basedOn.SetChecked(true);
        } else {
            basedOn.SetChecked(false);
            basedOn.Enable(false);
        }
        bases.SetSelectHandler([basedOn]() mutable {
            basedOn.Enable(true);
            basedOn.SetChecked(true);
        });
    } else {
        basedOn.SetChecked(false);
        basedOn.Enable(false);
    }

    gui::Window field = dialog.GetNameField();
    if (dialog.Execute() != 1 || field.IsEmpty()) return;
    UString name = Wide(field.GetText());
    // The name is checked against the lines shown, so the text of the no-selection line is refused
    // too. The dialog opens again until the name is accepted or the user cancels.
    while (name.IsEmpty() || nameList_.GetEntryPos(Narrow(name)) != gui::kListNone) {
        TellNameNotFree(GetWindow());
        field.GrabFocus();
        if (dialog.Execute() != 1) return;
        name = Wide(field.GetText());
    }
    // Both the check and a selected base are needed; otherwise baseUid stays empty and AddNew
    // starts from the defaults.
    const bool based = basedOn.IsChecked() && bases.GetSelectEntryPos() != gui::kListNone;
    const UString baseUid = based ? Wide(gui::GetListEntryData(bases, bases.GetSelectEntryPos())) : UString();
    TwOptionSetEntry* entry = list_->AddNew(name, baseUid);
    if (entry == nullptr) return;
    current_ = entry;
    const uint16_t pos = nameList_.InsertEntry(Narrow(name));
    gui::SetListEntryData(nameList_, pos, Narrow(entry->GetSet()->Uid));
    nameList_.SelectEntryPos(pos);
    SelectEntry(entry);
}

void TwOptionSetDialog::OnRenameClicked() {
    const std::string old = nameList_.GetSelectEntry();
    if (list_ == nullptr || current_ == nullptr || current_->GetSet() == nullptr || !CanModifyCurrent(current_)) return;
    TwRenameOptionSetDialog dialog(GetWindow(), style_);
    gui::Window field = dialog.GetNameField();
    if (field.IsEmpty()) return;
    const UString ownUid = current_->GetSet()->Uid;
    field.SetText(old);
    if (dialog.Execute() != 1) return;
    UString name = Wide(field.GetText());
    while (!list_->IsNameFree(name, ownUid)) {
        TellNameNotFree(GetWindow());
        field.GrabFocus();
        if (dialog.Execute() != 1) return;
        name = Wide(field.GetText());
    }
    current_->GetSet()->Name = name;
    // Only kUnchanged moves to kChanged. A new set keeps kNew, which MarkRemoved relies on to drop
    // the entry outright.
    if (current_->state == TwOptionSetEntry::kUnchanged) current_->state = TwOptionSetEntry::kChanged;
    // The line of this set, found by its uid: another may show the same text.
    uint16_t pos = gui::FindListEntryData(nameList_, Narrow(ownUid));
    if (pos == gui::kListNone) pos = nameList_.GetEntryPos(old);
    // The line is replaced at its old position, and selection events in between are ignored, so
    // current_ stays on the renamed set. The former value of the flag is put back rather than
    // false, so an outer change in progress stays protected.
    const bool wasChanging = std::exchange(changingLines_, true);
    nameList_.RemoveEntry(pos);
    pos = nameList_.InsertEntry(Narrow(name), pos);
    gui::SetListEntryData(nameList_, pos, Narrow(ownUid));
    nameList_.SelectEntryPos(pos);
    changingLines_ = wasChanging;
    SetTitleName(name);
}

void TwOptionSetDialog::OnRemoveClicked() {
    const uint16_t pos = nameList_.GetSelectEntryPos();
    if (list_ == nullptr || current_ == nullptr || pos == gui::kListNone || !CanModifyCurrent(current_)) return;
    // The Uid must be read before the line goes. For a new set this call destroys the entry, so
    // current_ must not be used again until it is set below.
    list_->MarkRemoved(Wide(gui::GetListEntryData(nameList_, pos)));
    const bool wasChanging = std::exchange(changingLines_, true);
    nameList_.RemoveEntry(pos);
    if (hasNoSelection_) nameList_.SelectEntry(Narrow(noSelectionText_));
    else nameList_.SelectEntryPos(pos);
    if (nameList_.GetSelectEntryCount() == 0 && nameList_.GetEntryCount() > 0) {
        nameList_.SelectEntryPos(nameList_.GetEntryCount() - 1);
    }
    changingLines_ = wasChanging;
    const uint16_t selected = nameList_.GetSelectEntryPos();
    current_ = selected == gui::kListNone ? nullptr
                                          : list_->FindEntry(Wide(gui::GetListEntryData(nameList_, selected)));
    SelectEntry(current_);
}

UString TwOptionSetDialog::GetCurrentPageName() const {
    UString name;
    if (tabControl_ != nullptr) tabControl_->GetCurrentPageName(name);
    return name;
}

void TwOptionSetDialog::OnActivatePage() {
    if (savedPageHandler_) savedPageHandler_();
    PageActivated(GetCurrentPageName());
}

bool TwOptionSetDialog::OnDeactivatePage() {
    return CanLeavePage(GetCurrentPageName());
}

void TwOptionSetDialog::SelectPage(uint16_t index) {
    if (tabControl_ == nullptr) return;
    gui::TabControl tabs = gui::TabControl::From(tabControl_->GetWindow(true));
    // CanLeavePage is asked about the page still shown, so it must come before the switch. With
    // three pages an index of 3 is refused.
    if (index >= tabs.GetPageCount() || !CanLeavePage(GetCurrentPageName())) return;
    tabs.SetCurPageId(tabs.GetPageId(index));
    if (savedPageHandler_) savedPageHandler_();
    PageActivated(GetCurrentPageName());
}

void TwOptionSetDialog::StoreValues() {
    if (list_ != nullptr) list_->SetCurrent(current_);
    // The Uid and the comparison are taken now because Store destroys the entries.
    const UString uid = current_ != nullptr && current_->GetSet() != nullptr ? current_->GetSet()->Uid : UString();
    // Having no set chosen counts as a change even if none was chosen at the start, so the empty
    // choice is written again.
    const bool changed = uid != chosenUidAtStart_ || (current_ != nullptr && current_->state != TwOptionSetEntry::kUnchanged) ||
                         (current_ == nullptr && uid.IsEmpty());
    if (!ownList_) return;
    if (!list_->Store()) {
        PostMessageBox(gui::kMessageOk | gui::kMessageError, Narrow(TwResId(kListFullText).LoadUString()),
                       kListFullText);
    }
    current_ = nullptr;  // the list holds no entries any more
    // This must follow Store, because ApplyChoice looks the Uid up among the templates and a new
    // set is there only once stored.
    if (changed) list_->ApplyChoice(uid);
}
