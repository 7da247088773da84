/*
 * Fits the common filter dialog to events. Both constructors, one for a list of option sets and
 * one for running options, end in SetUp, which creates the property table and sets the titles.
 * CreatePageHandlers dereferences that table and so depends on SetUp having run; AttachPages
 * passes the two tab pages' controls to the base.
 */
#include "client/dialogs/TwEventFilterDialog.h"

#include "client/dialogs/TwEventFilterConditionsPage.h"
#include "client/forms/FmxControl.h"

using binding::UString;

TwEventFilterDialog::TwEventFilterDialog(const gui::Window& parent, TwOptionSetList& list,
                                         const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwFilterDialog(parent, TwResId(kForm), list, dataView, calendarUid) {
    // This has to follow the base constructor, because SetUp works on the base's control list and
    // property table.
    SetUp();
}

TwEventFilterDialog::TwEventFilterDialog(const gui::Window& parent, TwRunningOptionsState* state,
                                         const LocalDataViewRef& dataView, const UString& calendarUid)
    : TwFilterDialog(parent, TwResId(kForm), state, kKind, dataView, calendarUid) {
    SetUp();
}

void TwEventFilterDialog::SetUp() {
    propertyTable_ = std::make_unique<TwFilterPropertyTable>(true);
    SetBaseTitle(TwResId(kTitleText).LoadUString());
    // A form without this label is accepted; then only the base title is set.
    if (FmxControl* title = GetControlList().Find(UString(u"!FixedTitelAllFilterCondition"), nullptr)) {
        title->GetWindow(true).SetText(binding::Narrow(TwResId(kConditionsTitleText).LoadUString()));
    }
}

void TwEventFilterDialog::CreatePageHandlers() {
    conditionsPage_ = std::make_unique<TwEventFilterConditionsPage>(*propertyTable_);
    detailsPage_ = std::make_unique<TwFilterDetailsPage>(*propertyTable_, GetWindow());
}

void TwEventFilterDialog::AttachPages() {
    BindPages(GetControlList().Find(UString(u"!TabPage_Filter2_Events"), nullptr),
              GetControlList().Find(UString(kDetailsPage), nullptr));
}
