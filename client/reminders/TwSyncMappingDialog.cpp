#include "client/reminders/TwSyncMappingDialog.h"

#include <string>

#include "client/browsers/TwListBrowser.h"
#include "client/forms/FmxControl.h"
#include "client/forms/FmxGenericControl.h"
#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

namespace {

constexpr char16_t kMappings[] = u"!Mappings";
constexpr char16_t kAdd[] = u"!Add";
constexpr char16_t kRemove[] = u"!Remove";
constexpr char16_t kPilotCategories[] = u"!PilotCategories";
constexpr char16_t kCategories[] = u"!Categories";
constexpr uint32_t kBrowserStyle = 8;

}  // namespace

TwSyncMappingDialog::TwSyncMappingDialog(TwSyncPrefs& prefs, const TwStructList<TwSyncHHCategory>& categories)
    : TwFormDialog(gui::Window(), TwResId(kForm), &prefs, kStyle), prefs_(prefs), categories_(categories) {
    TwSyncMappingBrowserObject::FillConfiguration(config_);
    FmxControl* control = GetControlList().Find(binding::UString(kMappings), nullptr);
    if (control != nullptr && control->IsKindOf(FmxTypeTag::kGeneric)) {
        static_cast<FmxGenericControl*>(control)->SetWindowCreator(&CreateMappingsWindow,
                                                                   reinterpret_cast<uintptr_t>(this));
    }
    // Last to first, each row at the front: the rows keep the mappings' order.
    TwStructList<TwSyncCategoryMapping>& mappings = prefs_.TodoCategoryMap;
    for (uint16_t i = mappings.Count(); i-- > 0;) {
        const TwSyncCategoryMapping& mapping = *mappings.At(i);
        const TwSyncHHCategory* found = nullptr;
        for (uint16_t k = 0; k < categories_.Count() && found == nullptr; ++k) {
            if (categories_.At(k)->Uid == mapping.Uid) found = categories_.At(k);
        }
        if (found == nullptr) {
            mappings.Remove(i);  // the handheld no longer has the category
            continue;
        }
        TwSyncMappingBrowserObject row;
        row.PCCategory = mapping.Category;
        row.HHCategory = found->Category;
        (void)rows_.Insert(0, &row);
    }
}

TwSyncMappingDialog::~TwSyncMappingDialog() = default;

gui::Window TwSyncMappingDialog::CreateMappingsWindow(const gui::Window& parent, uintptr_t self) {
    auto* dialog = reinterpret_cast<TwSyncMappingDialog*>(self);
    dialog->browser_ = std::make_unique<TwListBrowser>(parent, kBrowserStyle, 0, &dialog->source_, &dialog->config_);
    dialog->browser_->SetCursorHighlight(true);
    dialog->browser_->Reinitialise();
    return dialog->browser_->GetBrowseBox().GetWindow();
}

gui::Window TwSyncMappingDialog::FindWindow(const char16_t* name) {
    FmxControl* control = GetControlList().Find(binding::UString(name), nullptr);
    return control != nullptr ? control->GetWindow(true) : gui::Window();
}

gui::ListBox TwSyncMappingDialog::FindList(const char16_t* name) { return gui::ListBox::From(FindWindow(name)); }

void TwSyncMappingDialog::LoadValues() {
    TwFormDialog::LoadValues();
    gui::ListBox pilot = FindList(kPilotCategories);
    gui::ListBox categories = FindList(kCategories);
    pilot.SetSelectHandler([this] { UpdateButtons(); });
    categories.SetSelectHandler([this] { UpdateButtons(); });
    (void)FindWindow(kMappings);
    pilot.Clear();
    for (uint16_t k = 0; k < categories_.Count(); ++k) {
        (void)pilot.InsertEntry(binding::Narrow(categories_.At(k)->Category));
    }
    if (pilot.GetEntryCount() > 0) pilot.SelectEntryPos(0);
    if (categories.GetEntryCount() > 0) categories.SelectEntryPos(0);
    UpdateButtons();
}

int32_t TwSyncMappingDialog::CursorRow() const {
    if (browser_ == nullptr) return -1;
    const int32_t row = browser_->GetBrowseBox().GetCurRow();
    return row >= 0 && row < rows_.Count() ? row : -1;
}

void TwSyncMappingDialog::UpdateButtons() {
    gui::ListBox pilot = FindList(kPilotCategories);
    gui::ListBox categories = FindList(kCategories);
    const bool chosen = pilot.GetSelectEntryCount() > 0 && !pilot.GetSelectEntry().empty() &&
                        categories.GetSelectEntryCount() > 0 && !categories.GetSelectEntry().empty();
    FindWindow(kAdd).Enable(chosen);
    FindWindow(kRemove).Enable(CursorRow() >= 0);
}

void TwSyncMappingDialog::AddRow() {
    TwSyncMappingBrowserObject row;
    row.PCCategory = binding::Wide(FindList(kCategories).GetSelectEntry());
    row.HHCategory = binding::Wide(FindList(kPilotCategories).GetSelectEntry());
    TwValueList names(GetUStringType());
    for (const char16_t* name : {u"PCCategory", u"HHCategory"}) {
        const binding::UString text(name);
        (void)names.Insert(names.Count(), &text);
    }
    source_.InsertRow(row, names);
}

void TwSyncMappingDialog::RemoveRow() {
    const int32_t row = CursorRow();
    if (row >= 0) source_.RemoveRow(static_cast<uint16_t>(row));
}

void TwSyncMappingDialog::HandleControl(const binding::UString& name) {
    if (name == binding::UString(kAdd)) {
        AddRow();
        UpdateButtons();
        return;
    }
    if (name == binding::UString(kRemove)) {
        RemoveRow();
        UpdateButtons();
        return;
    }
    TwFormDialog::HandleControl(name);
}

void TwSyncMappingDialog::StoreValues() {
    TwFormDialog::StoreValues();
    TwStructList<TwSyncCategoryMapping>& mappings = prefs_.TodoCategoryMap;
    mappings.Clear();
    for (uint16_t i = 0; i < rows_.Count(); ++i) {
        const TwSyncMappingBrowserObject& row = *rows_.At(i);
        TwSyncCategoryMapping mapping;
        mapping.Category = row.PCCategory;
        for (uint16_t k = categories_.Count(); k-- > 0;) {
            if (categories_.At(k)->Category == row.HHCategory) {
                mapping.Uid = categories_.At(k)->Uid;
                break;
            }
        }
        (void)mappings.Insert(i, &mapping);
    }
}
