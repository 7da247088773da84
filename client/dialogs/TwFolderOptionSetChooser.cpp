/*
 * Lets a person pick one named option set for a folder and edit the sets in a dialog. Bind
 * connects the two controls, fills the list and settles the first choice. After that the select
 * handler keeps the current entry in step with the list, and the edit handler runs a dialog over a
 * copy and takes the copy over when the result is 1. A null current entry stands for no filter.
 * The handlers capture the chooser, so the destructor has to take them off the controls.
 */
#include "client/dialogs/TwFolderOptionSetChooser.h"

#include <string>

#include "client/dialogs/TwEventFilterDialog.h"
#include "client/dialogs/TwEventStyleDialog.h"
#include "client/dialogs/TwTaskFilterDialog.h"
#include "client/dialogs/TwTaskStyleDialog.h"
#include "client/forms/FmxControl.h"
#include "client/options/TwEnvironmentOptions.h"
#include "client/options/TwNamedOptions.h"
#include "core/values/TwResId.h"
#include "core/values/TwValueHolder.h"
#include "platform/gui/list_entry_data.h"

using binding::Narrow;
using binding::UString;

namespace {

constexpr char16_t kNameListSuffix[] = u"_NameList";
constexpr char16_t kEditSuffix[] = u"_Edit";

// A missing container or control gives an empty window, which the callers test for with IsEmpty.
gui::Window WindowBelow(FmxControl* container, const UString& name) {
    FmxControl* control = container != nullptr ? container->FindChild(name) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

}  // namespace

TwFolderOptionSetChooser::TwFolderOptionSetChooser(const gui::Window& owner, TwEnvironmentOptions* folder,
                                                   TwOptions* configuration, const UString& kind)
    : TwOptionSetList(folder, configuration, kind), owner_(owner) {}

TwFolderOptionSetChooser::~TwFolderOptionSetChooser() {
    // The controls outlive the chooser on their form.
    if (!nameList_.IsEmpty()) nameList_.SetSelectHandler(nullptr);
    if (!editButton_.IsEmpty()) editButton_.SetClickHandler(nullptr);
}

void TwFolderOptionSetChooser::Bind(FmxControl* container, TwEnvironmentOptions* folder,
                                    const LocalDataViewRef& dataView, const UString& calendarUid) {
    dataView_ = dataView;
    calendarUid_ = calendarUid;
    const UString prefix = UString(u"!") + GetKind();
    nameList_ = gui::ListBox::From(WindowBelow(container, prefix + kNameListSuffix));
    if (!nameList_.IsEmpty()) nameList_.SetSelectHandler([this] { OnNameListSelect(); });
    editButton_ = WindowBelow(container, prefix + kEditSuffix);
    if (!editButton_.IsEmpty()) {
        editButton_.SetClickHandler([this] { OnEditClicked(); });
        if (!dataView_.ref) editButton_.Enable(false);
    }
    gui::ListBox* list = nameList_.IsEmpty() ? nullptr : &nameList_;
    // Both texts stay empty for the other kinds, so later code tests them to learn whether there
    // is a no-filter line. The line's data equals its text, which is how OnNameListSelect tells it
    // from a set.
    if (GetKind().Find(UString(u"Filter")) != binding::UString::kNotFound) {
        noFilterText_ = TwResId(kNoFilterText).LoadUString();
        noFilterData_ = noFilterText_;
        if (list != nullptr) {
            const uint16_t pos = list->InsertEntry(Narrow(noFilterText_), 0);
            gui::SetListEntryData(*list, pos, Narrow(noFilterData_));
        }
    }
    Load(list);

    UString running;
    if (folder != nullptr) {
        TwValueHolder value;
        folder->RunningOptions.GetPropertyValueByPath(GetKind(), value);
        // A value that cannot be read as a string counts as no named choice, like a missing
        // folder.
        if (!ExtractUString(value, running)) running = UString();
    }
    if (!running.IsEmpty()) {
        if (list != nullptr) SelectInListBox(running, *list);
        SetCurrent(FindEntry(running));
    } else if (RunningOptionsAreCustom()) {
        // The folder's own settings stay choosable, so storing keeps them.
        if (TwOptionSetEntry* entry = CreateDefaultEntry()) {
            if (list != nullptr) {
                // Position 1 is just below the no-filter line of a filter kind. Data and selection
                // use the position the list returns, not the one asked for.
                const uint16_t pos = list->InsertEntry(Narrow(entry->GetSet()->Name), 1);
                gui::SetListEntryData(*list, pos, Narrow(entry->GetSet()->Uid));
                list->SelectEntryPos(pos);
            }
            SetCurrent(entry);
        }
    } else if (!noFilterData_.IsEmpty()) {
        if (list != nullptr) list->SelectEntryPos(0);
        SetCurrent(nullptr);
    }
    // A style kind with neither a running set nor custom settings takes none of the three branches
    // above and gets its first line selected here.
    if (list != nullptr && list->GetSelectEntryCount() == 0 && list->GetEntryCount() > 0) list->SelectEntryPos(0);
}

void TwFolderOptionSetChooser::SetFolder(const LocalDataViewRef& dataView, const UString& calendarUid,
                                         bool enableEdit) {
    dataView_ = dataView;
    calendarUid_ = calendarUid;
    if (editButton_.IsEmpty()) return;
    if (!dataView_.ref) {
        editButton_.Enable(false);
    } else if (enableEdit) {
        editButton_.Enable(true);
    }
}

void TwFolderOptionSetChooser::Enable(bool on) {
    if (!nameList_.IsEmpty()) nameList_.Enable(on);
    if (!editButton_.IsEmpty()) editButton_.Enable(on && static_cast<bool>(dataView_.ref));
}

void TwFolderOptionSetChooser::OnNameListSelect() {
    if (nameList_.IsEmpty() || nameList_.GetSelectEntryCount() == 0) {
        SetCurrent(nullptr);
        return;
    }
    const UString data = UString::FromBytes(gui::GetListEntryData(nameList_, nameList_.GetSelectEntryPos(0)),
                                            UString::kCharsetUtf8);
    // The emptiness test keeps an entry with empty data from passing for the no-filter line in a
    // style kind, where noFilterData_ is empty too.
    SetCurrent(!noFilterData_.IsEmpty() && data == noFilterData_ ? nullptr : FindEntry(data));
}

// A kind that matches none of the four gives 0, which OnEditClicked treats like a cancelled
// dialog.
int16_t TwFolderOptionSetChooser::RunDialog(TwOptionSetList& list) {
    const UString& kind = GetKind();
    if (kind == UString(TwEventStyleDialog::kKind)) {
        TwEventStyleDialog dialog(owner_, list, dataView_, calendarUid_);
        return dialog.Execute();
    }
    if (kind == UString(TwTaskStyleDialog::kKind)) {
        TwTaskStyleDialog dialog(owner_, list, dataView_, calendarUid_);
        return dialog.Execute();
    }
    if (kind == UString(TwEventFilterDialog::kKind)) {
        TwEventFilterDialog dialog(owner_, list, dataView_, calendarUid_);
        return dialog.Execute();
    }
    if (kind == UString(TwTaskFilterDialog::kKind)) {
        TwTaskFilterDialog dialog(owner_, list, dataView_, calendarUid_);
        return dialog.Execute();
    }
    return 0;
}

void TwFolderOptionSetChooser::OnEditClicked() {
    // The dialogs work on a copy: the folder's sets change only in Store.
    TwOptionSetList copy;
    copy.Assign(*this);
    // With no filter chosen there is no current set to open, so the dialog starts on the default
    // entry, made here if the copy has none.
    if (copy.GetCurrent() == nullptr) {
        if (copy.GetDefault() == nullptr) (void)copy.CreateDefaultEntry();
        copy.SetCurrent(copy.GetDefault());
    }
    if (RunDialog(copy) != 1) return;
    copy.DropDefaultEntry();
    Assign(copy);
    if (nameList_.IsEmpty()) return;
    nameList_.Clear();
    if (!noFilterText_.IsEmpty()) {
        const uint16_t pos = nameList_.InsertEntry(Narrow(noFilterText_), 0);
        gui::SetListEntryData(nameList_, pos, Narrow(noFilterData_));
    }
    FillListBox(nameList_);
    // If filling left no line selected, a filter kind falls back to its no-filter line; a style
    // kind has no such line and stays unselected.
    if (nameList_.GetSelectEntryCount() == 0 && !noFilterText_.IsEmpty()) nameList_.SelectEntry(Narrow(noFilterText_));
}
