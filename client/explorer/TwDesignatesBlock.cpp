/*
 * Keeps a list of user names and the matching uids in step: position n in the list box stands for
 * uids_[n]. Load looks up each name through the data view, Add and RemoveClicked change both sides
 * together, and Store writes the uids alone, not the names shown. Bind must run before Load,
 * because it supplies the list and the data view used for the name queries.
 */
#include "client/explorer/TwDesignatesBlock.h"

#include "client/explorer/TwAddDesignateDialog.h"
#include "client/forms/FmxControl.h"
#include "client/session/TwResourceRecords.h"
#include "core/values/ItemPropertyNames.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"

using binding::UString;

namespace {

gui::Window WindowOf(FmxControl* page, const char16_t* name) {
    FmxControl* control = page != nullptr ? page->FindChild(UString(name)) : nullptr;
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

// The "Name" of the resource uid; empty when the server has none or cannot
// answer.
UString NameOf(const LocalDataViewRef& view, const UString& uid) {
    if (!view.ref) return {};
    TwValueHolder value;
    InsertUString(value, uid);
    TwPropertySetUpdateList found;
    if (!QueryResources(*view.ref, item_names::kUid, value, {u"Name"}, found, "explorer",
                        "a designate's name cannot be read")) {
        return {};
    }
    UString name;
    // The query filters on the uid, so the first record is taken; with no record or no readable
    // name the result stays empty.
    if (found.Count() > 0) {
        if (const TwValueHolder* held = FindPropertyValueByName(found.At(0)->Values, UString(u"Name"))) {
            (void)ExtractUString(*held, name);
        }
    }
    return name;
}

}  // namespace

TwDesignatesBlock::~TwDesignatesBlock() {
    // The windows outlive the block on their form.
    if (!list_.IsEmpty()) list_.SetSelectHandler(nullptr);
    if (!add_.IsEmpty()) add_.SetClickHandler(nullptr);
    if (!remove_.IsEmpty()) remove_.SetClickHandler(nullptr);
}

void TwDesignatesBlock::Bind(FmxControl* page, bool readOnly, const gui::Window& owner,
                             const LocalDataViewRef& dataView) {
    owner_ = owner;
    dataView_ = dataView;
    list_ = gui::ListBox::From(WindowOf(page, u"!DesignatesList"));
    add_ = WindowOf(page, u"!DesignateAddButton");
    remove_ = WindowOf(page, u"!DesignateRemoveButton");
    if (!list_.IsEmpty()) list_.Enable(!readOnly);
    if (!add_.IsEmpty()) add_.Enable(!readOnly);
    if (!remove_.IsEmpty()) remove_.Enable(false);
    if (readOnly) return;
    // Set only on an editable page; the handlers capture this, so the destructor has to take them
    // off.
    if (!list_.IsEmpty()) list_.SetSelectHandler([this] { SelectionChanged(); });
    if (!add_.IsEmpty()) add_.SetClickHandler([this] { AddClicked(); });
    if (!remove_.IsEmpty()) remove_.SetClickHandler([this] { RemoveClicked(); });
}

void TwDesignatesBlock::Load(const TwValueList& uids) {
    if (list_.IsEmpty()) return;
    // Load and Store both walk backwards, which cancels out: A, B, C is listed as C, B, A and
    // stored again as A, B, C.
    for (uint16_t i = uids.Count(); i-- > 0;) {
        const UString& uid = *static_cast<const UString*>(uids.GetObject(i));
        // A name that cannot be read gives an empty entry, but its uid is still kept, so a failed
        // lookup does not lose the designate.
        if (list_.InsertEntry(binding::Narrow(NameOf(dataView_, uid))) == gui::kListNone) break;
        uids_.push_back(uid);
    }
}

void TwDesignatesBlock::Store(TwValueList& uids) const {
    for (size_t pos = uids_.size(); pos-- > 0;) (void)uids.Insert(uids.Count(), &uids_[pos]);
}

void TwDesignatesBlock::AddClicked() {
    TwAddDesignateDialog dialog(owner_, dataView_);
    if (dialog.Execute() != 1) return;
    const UString uid = dialog.GetSelectedUid();
    if (!uid.IsEmpty()) Add(uid, dialog.GetSelectedName());
}

void TwDesignatesBlock::Add(const UString& uid, const UString& name) {
    if (list_.IsEmpty()) return;
    for (size_t pos = 0; pos < uids_.size(); ++pos) {
        // Duplicates are judged by uid, not by name; a listed uid is only selected.
        if (uids_[pos] != uid) continue;
        list_.SelectEntryPos(static_cast<uint16_t>(pos));
        SelectionChanged();
        return;
    }
    const uint16_t pos = list_.InsertEntry(binding::Narrow(name));
    if (pos == gui::kListNone) return;
    // Inserted at the position the list reported, not simply at the end, so that name and uid stay
    // paired wherever the entry went.
    uids_.insert(uids_.begin() + pos, uid);
    list_.SelectEntryPos(pos);
    SelectionChanged();
}

void TwDesignatesBlock::RemoveClicked() {
    if (list_.IsEmpty() || list_.GetSelectEntryCount() == 0) return;
    const uint16_t pos = list_.GetSelectEntryPos();
    if (pos >= uids_.size()) return;
    list_.RemoveEntry(pos);
    uids_.erase(uids_.begin() + pos);
    // Removing position 2 selects 1, and removing 0 selects the entry that moved up. An emptied
    // list has nothing to select, and the call below then disables the remove button.
    if (list_.GetEntryCount() != 0) list_.SelectEntryPos(pos == 0 ? 0 : pos - 1);
    SelectionChanged();
}

void TwDesignatesBlock::SelectionChanged() {
    if (!remove_.IsEmpty()) remove_.Enable(!list_.IsEmpty() && list_.GetSelectEntryCount() != 0);
}
