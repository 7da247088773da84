/*
 * Connects the named styles of an option-set dialog with the pages that edit a list layout.
 * Loading finds the three pages and binds them before a page is selected. From then on, activating
 * a page fills it from the current set's layout, and leaving it writes the edits back and marks
 * the set changed. Storing goes through the same leave step first, so edits on the page still open
 * are not lost.
 */
#include "client/dialogs/TwStyleDialog.h"

#include "client/dialogs/TwOptionSetEntry.h"
#include "client/forms/FmxControl.h"
#include "client/session/TwPropertyValueTexts.h"
#include "core/values/TwResId.h"

using binding::UString;

namespace {

// The option-set dialog's flag for style sets (its name dialogs say "style").
constexpr uint8_t kStyleFlag = 1;

}  // namespace

// The name table is set before browserPages_, which is built from it; this relies on the order in
// which the header declares the two members.
TwStyleDialog::TwStyleDialog(const gui::Window& parent, const TwResId& form, TwRunningOptionsState* state,
                             const UString& kind, const UString& itemKind, uint16_t titleText,
                             const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwOptionSetDialog(parent, form, state, kind, kStyleFlag, dataView, calendarUid),
      itemKindNames_(TwPropertyValueTexts::GetItemKindNameTable(itemKind)),
      browserPages_(itemKindNames_) {
    SetUp(titleText);
}

TwStyleDialog::TwStyleDialog(const gui::Window& parent, const TwResId& form, TwOptionSetList& list,
                             const UString& itemKind, uint16_t titleText, const LocalDataViewRef& dataView,
                             const UString& calendarUid)
    : TwOptionSetDialog(parent, form, list, kStyleFlag, dataView, calendarUid),
      itemKindNames_(TwPropertyValueTexts::GetItemKindNameTable(itemKind)),
      browserPages_(itemKindNames_) {
    SetUp(titleText);
}

TwStyleDialog::~TwStyleDialog() = default;

void TwStyleDialog::SetUp(uint16_t titleText) {
    SetBaseTitle(TwResId(titleText).LoadUString());
}

void TwStyleDialog::LoadValues() {
    TwOptionSetDialog::LoadValues();
    columnsPage_ = GetControlList().Find(UString(kColumnsPage), nullptr);
    sortPage_ = GetControlList().Find(UString(kSortPage), nullptr);
    groupPage_ = GetControlList().Find(UString(kGroupPage), nullptr);
    // Find may have returned null for a page the form lacks, and that null is passed on here.
    browserPages_.BindPages(columnsPage_, sortPage_, groupPage_);
    BindExtraPages();
    ShowOptionSets();
    // Comes last, since the pages must be bound and the sets shown before a page is opened.
    SelectPage(kFirstPage);
}

void TwStyleDialog::StoreValues() {
    (void)CanLeavePage(GetCurrentPageName());
    TwOptionSetDialog::StoreValues();
}

// Never refuses to leave. Without a current entry nothing is stored, and an entry is marked only
// when StorePage reports a change.
bool TwStyleDialog::CanLeavePage(const UString& page) {
    if (GetCurrentEntry() != nullptr && browserPages_.StorePage(page)) MarkCurrentChanged();
    return true;
}

void TwStyleDialog::PageActivated(const UString& page) {
    TwBrowserConfig* config = GetBrowserConfig();
    if (config != nullptr) (void)browserPages_.LoadPage(page, config);
}

// The answer depends on the current entry alone; the argument is ignored.
bool TwStyleDialog::CanModifyCurrent(const TwOptionSetEntry* /*entry*/) const {
    const TwOptionSetEntry* current = GetCurrentEntry();
    return current != nullptr && !current->readOnly;
}

void TwStyleDialog::MarkCurrentChanged() {
    TwOptionSetEntry* current = GetCurrentEntry();
    // Only an unchanged entry moves to changed; one in any other state keeps it.
    if (current != nullptr && current->state == TwOptionSetEntry::kUnchanged) current->state = TwOptionSetEntry::kChanged;
}
