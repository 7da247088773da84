/*
 * Runs the filter dialog's flow on top of the option-set dialog. LoadValues builds and binds the
 * page handlers, then opens the first page. From there PageActivated copies the current filter
 * into the page being shown, or rewrites the summary, and CanLeavePage copies the page's edits
 * back before another one appears. OK takes the same confirm-then-store path before ending with 1,
 * while Cancel ends with 0 and stores nothing here.
 */
#include "client/dialogs/TwFilterDialog.h"

#include "client/dialogs/TwOptionSetEntry.h"
#include "client/forms/FmxControl.h"
#include "client/options/TwFilterOptions.h"

using binding::UString;

TwFilterDialog::TwFilterDialog(const gui::Window& parent, const TwResId& form, TwRunningOptionsState* state,
                               const UString& kind, const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwOptionSetDialog(parent, form, state, kind, 0, dataView, calendarUid) {}

TwFilterDialog::TwFilterDialog(const gui::Window& parent, const TwResId& form, TwOptionSetList& list,
                               const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwOptionSetDialog(parent, form, list, 0, dataView, calendarUid) {}

// The default order would be wrong: propertyTable_ is a member of this class and dies before the
// TwFilterPages base, which owns the handlers.
TwFilterDialog::~TwFilterDialog() {
    // The handlers point to the property table: they go first.
    conditionsPage_.reset();
    detailsPage_.reset();
}

TwFilterOptions* TwFilterDialog::GetCurrentOptions() const {
    TwOptionSetEntry* entry = GetCurrentEntry();
    // The sets of a filter dialog are filters.
    return entry != nullptr ? static_cast<TwFilterOptions*>(static_cast<TwObject*>(entry->GetSet())) : nullptr;
}

void TwFilterDialog::LoadValues() {
    TwOptionSetDialog::LoadValues();
    SetNoSelectionEntry(TwResId(kNoFilterText).LoadUString());
    FmxControl* description = GetControlList().Find(UString(u"!FilterConditionText"), nullptr);
    descriptionList_ = gui::ListBox::From(description != nullptr ? description->GetWindow(true) : gui::Window());
    descriptionList_.Enable(false);
    // Handlers must exist before AttachPages, because BindPages silently skips a null one.
    CreatePageHandlers();
    AttachPages();
    ShowOptionSets();
    SelectPage(kFirstPage);
}

void TwFilterDialog::ShowCurrent() {
    if (descriptionList_.IsEmpty()) return;
    descriptionList_.SetNoSelection();
    descriptionList_.Clear();
    if (TwFilterOptions* options = GetCurrentOptions()) DescribeFilter(options, &descriptionList_);
}

void TwFilterDialog::PageActivated(const UString& page) {
    if (page == UString(kSummaryPage)) {
        ShowCurrent();
        return;
    }
    LoadPage(page, GetCurrentOptions());
}

void TwFilterDialog::StoreCurrentPage(const UString& page) {
    TwOptionSetEntry* entry = GetCurrentEntry();
    // StorePage stands first in the condition so that the edits are written whatever the entry's
    // state. Only kUnchanged moves to kChanged; any other state is kept.
    if (StorePage(page, GetCurrentOptions()) && entry != nullptr && entry->state == TwOptionSetEntry::kUnchanged) {
        entry->state = TwOptionSetEntry::kChanged;
    }
}

bool TwFilterDialog::CanLeavePage(const UString& page) {
    if (GetCurrentOptions() == nullptr) return true;
    // Confirming comes before storing, so a cancelled prompt keeps the user on the page with the
    // filter not yet written.
    if (!ConfirmDetailsPage(page)) return false;
    StoreCurrentPage(page);
    return true;
}

void TwFilterDialog::HandleControl(const UString& name) {
    if (name == UString(u"!Ok")) {
        if (GetCurrentOptions() == nullptr) {
            End(1);
            return;
        }
        const UString page = GetCurrentPageName();
        if (!ConfirmDetailsPage(page)) return;
        StoreCurrentPage(page);
        End(1);
    } else if (name == UString(u"!Cancel")) {
        End(0);
    }
}
