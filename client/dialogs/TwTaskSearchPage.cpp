/*
 * Offers the task filter's condition and details pages as a search form, built on the property
 * table of the base class.
 */
#include "client/dialogs/TwTaskSearchPage.h"

#include "client/dialogs/TwTaskFilterConditionsPage.h"
#include "client/options/TwTaskFilterOptions.h"

using binding::UString;

TwTaskSearchPage::TwTaskSearchPage(const gui::Window& parent, const LocalDataViewRef& dataView,
                                   const UString& calendarUid)
    : TwItemSearchPage(parent, kForm, false, dataView, calendarUid) {}

void TwTaskSearchPage::CreatePageHandlers() {
    // Both old handlers go before a new one is made; assignment alone would destroy each only
    // after its successor had been constructed.
    conditionsPage_.reset();
    detailsPage_.reset();
    conditionsPage_ = std::make_unique<TwTaskFilterConditionsPage>(*propertyTable_);
    detailsPage_ = std::make_unique<TwFilterDetailsPage>(*propertyTable_, GetWindow());
}

void TwTaskSearchPage::AttachPages() {
    BindPages(GetControlList().Find(UString(u"!TabPage_Filter2_Tasks"), nullptr),
              GetControlList().Find(UString(kDetailsPage), nullptr));
}

// Resets the pages by loading default options. The object is local, so it is valid only during the
// call.
void TwTaskSearchPage::Clear() {
    TwTaskFilterOptions empty;
    LoadPages(&empty);
}
