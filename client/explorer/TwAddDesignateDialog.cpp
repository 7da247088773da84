/*
 * Fills a list box with the schedulable users of a data view and gives back the one picked.
 * LoadValues runs one query and builds the list and uids_ side by side; the getters later turn the
 * selected position into a uid and a name. The dialog stores nothing itself, so the caller reads
 * the getters after Execute, while the dialog still exists.
 */
#include "client/explorer/TwAddDesignateDialog.h"

#include <utility>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxFormServices.h"
#include "client/session/TwResourceRecords.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"

using binding::UString;

TwAddDesignateDialog::TwAddDesignateDialog(const gui::Window& parent, LocalDataViewRef dataView)
    : TwFormDialog(parent, TwResId(kForm), nullptr, kStyle), dataView_(std::move(dataView)) {
    GetControlList().GetTranslator().SetDataView(
        dataView_.ref ? FmxFormServices::DataView(dataView_.ref.get()) : FmxFormServices::DataView());
}

void TwAddDesignateDialog::LoadValues() {
    TwFormDialog::LoadValues();
    FmxControl* page = GetControlList().Find(UString(u"!AddDesignatesDialog"), nullptr);
    FmxControl* control = page != nullptr ? page->FindChild(UString(u"UserResource")) : nullptr;
    list_ = gui::ListBox::From(control != nullptr ? control->GetWindow(true) : gui::Window());
    // Cleared before the early returns, so that without a list, a data view or an answer no old
    // uid is left.
    uids_.clear();
    if (list_.IsEmpty()) return;
    // Filled here from one query rather than by name, so each entry keeps
    // the uid it stands for.
    list_.Clear();
    if (!dataView_.ref) return;
    TwValueHolder scheduleable;
    InsertBool(scheduleable, true);
    TwPropertySetUpdateList found;
    if (!QueryResources(*dataView_.ref, u"IsScheduleableResource", scheduleable, {u"Name"}, found, "explorer",
                        "the users of a server cannot be read")) {
        return;
    }
    for (uint16_t i = 0; i < found.Count(); ++i) {
        const TwPropertySetUpdate* record = found.At(i);
        // The server's built-in technical account has no uid to store.
        if (record->Uid.IsEmpty()) continue;
        UString name;
        if (const TwValueHolder* held = FindPropertyValueByName(record->Values, UString(u"Name"))) {
            (void)ExtractUString(*held, name);
        }
        if (list_.InsertEntry(binding::Narrow(name)) == gui::kListNone) break;
        // Pushed only after the entry went in, so positions match. Of three records whose second
        // has no uid, the first and third get positions 0 and 1 in both the list and uids_.
        uids_.push_back(record->Uid);
    }
    if (!uids_.empty()) list_.SelectEntryPos(0);
}

UString TwAddDesignateDialog::GetSelectedUid() const {
    if (list_.IsEmpty() || list_.GetSelectEntryCount() == 0) return {};
    const uint16_t pos = list_.GetSelectEntryPos();
    return pos < uids_.size() ? uids_[pos] : UString();
}

UString TwAddDesignateDialog::GetSelectedName() const {
    // Tied to the uid, so a caller never gets a name without one.
    if (GetSelectedUid().IsEmpty()) return {};
    return binding::Wide(list_.GetSelectEntry());
}
