/*
 * Binds the common style dialog to task styles. The constructors differ only in where the sets
 * come from, a running state or a caller's list, and GetBrowserConfig hands the base class the
 * layout its pages edit.
 */
#include "client/dialogs/TwTaskStyleDialog.h"

#include "client/dialogs/TwOptionSetEntry.h"
#include "client/options/TwTaskStyleOptions.h"

using binding::UString;

TwTaskStyleDialog::TwTaskStyleDialog(const gui::Window& parent, TwRunningOptionsState* state,
                                     const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwStyleDialog(parent, TwResId(kForm), state, kKind, UString(u"Task"), kTitleText, dataView, calendarUid) {}

TwTaskStyleDialog::TwTaskStyleDialog(const gui::Window& parent, TwOptionSetList& list,
                                     const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwStyleDialog(parent, TwResId(kForm), list, UString(u"Task"), kTitleText, dataView, calendarUid) {}

// Points into the current entry's own set, so edits reach that entry directly, and the result must
// be fetched again once another entry is current. Null without an entry or a set.
TwBrowserConfig* TwTaskStyleDialog::GetBrowserConfig() const {
    TwOptionSetEntry* entry = GetCurrentEntry();
    TwNamedOptions* set = entry != nullptr ? entry->GetSet() : nullptr;
    // The sets of a task style dialog are task styles.
    return set != nullptr ? &static_cast<TwTaskStyleOptions*>(static_cast<TwObject*>(set))->TaskBrowserConfig : nullptr;
}
