/*
 * Adds a backward and a forward button to the item search form and gives its pages the event
 * filter's conditions. BindButtons fetches the two windows and installs handlers that read their
 * link at the moment of the click, so a link can be set before or after binding.
 */
#include "client/dialogs/TwEventSearchPage.h"

#include "client/dialogs/TwEventFilterConditionsPage.h"
#include "client/forms/FmxControl.h"
#include "client/options/TwEventFilterOptions.h"

using binding::UString;

TwEventSearchPage::TwEventSearchPage(const gui::Window& parent, const LocalDataViewRef& dataView,
                                     const UString& calendarUid)
    : TwItemSearchPage(parent, kForm, true, dataView, calendarUid) {}

TwEventSearchPage::~TwEventSearchPage() {
    // The handlers capture this, so they are taken out while the links they call still exist.
    SetClick(forwardButton_, nullptr);
    SetClick(backwardButton_, nullptr);
}

void TwEventSearchPage::BindButtons() {
    TwItemSearchPage::BindButtons();
    FmxControl* buttons = GetControlList().Find(UString(kStartButtons), nullptr);
    if (buttons == nullptr) return;
    FmxControl* backward = buttons->FindChild(UString(kBackwardButton));
    FmxControl* forward = buttons->FindChild(UString(kForwardButton));
    if (backward != nullptr) backwardButton_ = backward->GetWindow(true);
    if (forward != nullptr) forwardButton_ = forward->GetWindow(true);
    SetClick(backwardButton_, [this] { Call(backwardLink_); });
    SetClick(forwardButton_, [this] { Call(forwardLink_); });
}

void TwEventSearchPage::CreatePageHandlers() {
    // Both old handlers are destroyed first; plain assignment would construct each new one while
    // the old one was still alive.
    conditionsPage_.reset();
    detailsPage_.reset();
    conditionsPage_ = std::make_unique<TwEventFilterConditionsPage>(*propertyTable_);
    detailsPage_ = std::make_unique<TwFilterDetailsPage>(*propertyTable_, GetWindow());
}

void TwEventSearchPage::AttachPages() {
    BindPages(GetControlList().Find(UString(u"!TabPage_Filter2_Events"), nullptr),
              GetControlList().Find(UString(kDetailsPage), nullptr));
}

void TwEventSearchPage::Clear() {
    // Clearing means showing default-constructed options; the object lives only until this method
    // returns.
    TwEventFilterOptions empty;
    LoadPages(&empty);
}
