/*
 * Sets up the filter dialog for task folders, over either a caller's list or a running state. Both
 * constructors end in SetUp, which makes the property table and the titles. The page handlers are
 * built on that table, and AttachPages then ties them to the form's tab pages.
 */
#include "client/dialogs/TwTaskFilterDialog.h"

#include "client/dialogs/TwTaskFilterConditionsPage.h"
#include "client/forms/FmxControl.h"

using binding::UString;

TwTaskFilterDialog::TwTaskFilterDialog(const gui::Window& parent, TwOptionSetList& list,
                                         const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwFilterDialog(parent, TwResId(kForm), list, dataView, calendarUid) {
    SetUp();
}

TwTaskFilterDialog::TwTaskFilterDialog(const gui::Window& parent, TwRunningOptionsState* state,
                                         const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwFilterDialog(parent, TwResId(kForm), state, kKind, dataView, calendarUid) {
    SetUp();
}

void TwTaskFilterDialog::SetUp() {
    // Must exist before CreatePageHandlers runs, which dereferences it for both pages.
    propertyTable_ = std::make_unique<TwFilterPropertyTable>(false);
    SetBaseTitle(TwResId(kTitleText).LoadUString());
    // The heading is optional: a form without this control keeps working, just without the
    // conditions title.
    if (FmxControl* title = GetControlList().Find(UString(u"!FixedTitelAllFilterCondition"), nullptr)) {
        title->GetWindow(true).SetText(binding::Narrow(TwResId(kConditionsTitleText).LoadUString()));
    }
}

void TwTaskFilterDialog::CreatePageHandlers() {
    conditionsPage_ = std::make_unique<TwTaskFilterConditionsPage>(*propertyTable_);
    detailsPage_ = std::make_unique<TwFilterDetailsPage>(*propertyTable_, GetWindow());
}

void TwTaskFilterDialog::AttachPages() {
    BindPages(GetControlList().Find(UString(u"!TabPage_Filter2_Tasks"), nullptr),
              GetControlList().Find(UString(kDetailsPage), nullptr));
}
