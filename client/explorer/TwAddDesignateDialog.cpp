#include "client/explorer/TwAddDesignateDialog.h"

#include <utility>

#include "client/forms/FmxControl.h"
#include "client/forms/FmxFormServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

using binding::UString;

namespace {

constexpr uint16_t kEqual = 2;

}  // namespace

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
    uids_.clear();
    if (list_.IsEmpty()) return;
    // Filled here from one query rather than by name, so each entry keeps
    // the uid it stands for.
    list_.Clear();
    if (!dataView_.ref) return;
    TwPropertySetQuery filter;
    TwPropertyQuery* term = filter.Query.Append();
    term->PropertyName = UString(u"IsScheduleableResource");
    term->Operator = kEqual;
    InsertBool(term->Value, true);
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Name");
    TwPropertySetUpdateList found;
    try {
        dataView_.ref->query(found, UString(u"Rights.Resources"), UString(), filter, names);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, "explorer",
                        "the users of a server cannot be read: " + binding::Narrow(e.Message()));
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
    if (GetSelectedUid().IsEmpty()) return {};
    return binding::Wide(list_.GetSelectEntry());
}
