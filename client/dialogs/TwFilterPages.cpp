/*
 * Routes load, store, describe and confirm calls to the simple and the advanced conditions
 * handler, choosing by tab page name or addressing both. Either handler may be null and is then
 * skipped. The owner creates the handlers and binds them before loading or storing through them.
 */
#include "client/dialogs/TwFilterPages.h"

using binding::UString;

namespace {

// Matches by substring, as the names continue after the shared part. The details page's name lacks
// the "2" after "Filter" and so does not match.
bool IsConditionsPage(const UString& page) {
    return page.Find(UString(TwFilterPages::kConditionsPagePart)) != UString::kNotFound;
}

}  // namespace

void TwFilterPages::BindPages(FmxControl* conditionsPage, FmxControl* detailsPage) {
    if (conditionsPage_) conditionsPage_->Bind(conditionsPage);
    if (detailsPage_) detailsPage_->Bind(detailsPage);
}

void TwFilterPages::LoadPages(const TwFilterOptions* options) {
    if (conditionsPage_) {
        conditionsPage_->Enable(true);
        conditionsPage_->Load(options);
    }
    if (detailsPage_) {
        detailsPage_->Enable(true);
        detailsPage_->Load(options);
    }
}

bool TwFilterPages::StorePages(TwFilterOptions* options) {
    const bool conditions = conditionsPage_ && conditionsPage_->Store(options);
    // Both results are taken before they are combined; a direct || would skip storing the details
    // whenever the simple conditions had changed.
    const bool details = detailsPage_ && detailsPage_->Store(options);
    return conditions || details;
}

void TwFilterPages::LoadPage(const UString& page, const TwFilterOptions* options) {
    if (IsConditionsPage(page)) {
        if (!conditionsPage_) return;
        // Null options disable the page but are still passed to Load.
        conditionsPage_->Enable(options != nullptr);
        conditionsPage_->Load(options);
    } else if (page == UString(kDetailsPage)) {
        if (!detailsPage_) return;
        detailsPage_->Enable(options != nullptr);
        detailsPage_->Load(options);
    }
}

bool TwFilterPages::StorePage(const UString& page, TwFilterOptions* options) {
    if (IsConditionsPage(page)) return conditionsPage_ && conditionsPage_->Store(options);
    if (page.Find(UString(kDetailsPage)) != UString::kNotFound) return detailsPage_ && detailsPage_->Store(options);
    return false;
}

void TwFilterPages::DescribeFilter(const TwFilterOptions* options, gui::ListBox* list) {
    if (options == nullptr) return;
    if (conditionsPage_) conditionsPage_->Describe(options, list);
    // The false keeps the lines the conditions page has just added to the list.
    if (detailsPage_) detailsPage_->Describe(options, list, false);
}

bool TwFilterPages::ConfirmDetailsPage(const UString& page) {
    if (!detailsPage_ || page != UString(kDetailsPage)) return true;
    return detailsPage_->ConfirmPendingCondition();
}
