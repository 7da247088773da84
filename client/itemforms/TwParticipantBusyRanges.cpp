/*
 * Keeps a sorted list of busy ranges in step with one live query and passes the query's events on
 * to the listener. Opening remembers the data view and calendar URL, so a re-open needs only the
 * new period; either way the running query is closed before the next one starts. The query's
 * events then build the list, and its loaded event ends loading. Events from a view other than the
 * current query are dropped.
 */
#include "client/itemforms/TwParticipantBusyRanges.h"

#include <utility>

#include "client/itemforms/TwBusyRangesQuery.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

namespace {

constexpr const char kComponent[] = "busy view";

}  // namespace

TwParticipantBusyRanges::~TwParticipantBusyRanges() {
    Close();
}

void TwParticipantBusyRanges::Open(const DataViewRef& dataView, const UString& calendarUrl, tools::Date first,
                                   tools::Date last, const UString& excludedUid) {
    // Close also clears valid, so another calendar starts as not valid, unlike a re-open.
    Close();
    dataView_ = dataView;
    calendarUrl_ = calendarUrl;
    opened_ = true;
    Start(first, last, excludedUid);
}

void TwParticipantBusyRanges::Reopen(tools::Date first, tools::Date last, const UString& excludedUid) {
    if (!opened_) return;
    // Close clears valid, so it is saved and put back; Start clears it again if the query cannot
    // be opened.
    const bool valid = valid_;
    Close();
    valid_ = valid;
    Start(first, last, excludedUid);
}

void TwParticipantBusyRanges::Start(tools::Date first, tools::Date last, const UString& excludedUid) {
    loading_ = false;
    if (!dataView_) {
        valid_ = false;
        return;
    }
    try {
        binding::Reference<TwBusyRangesQuery> query =
            tools::Make<TwBusyRangesQuery>(dataView_, calendarUrl_, first, last, excludedUid);
        // Listener, pointer and loading flag must be set before Refresh: OnChange drops events
        // while query_ is not this query, and a load that finishes inside Refresh must find
        // loading already set to clear it.
        query->SetListener(this);
        query_ = query.get();
        loading_ = true;
        query->Refresh(false);
    } catch (const binding::Exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        "busy ranges cannot be read: " + binding::Narrow(e.Message()));
        // query_ is still null if the query could not even be made. Otherwise exchange empties it
        // before Close runs, so a throwing Close leaves no pointer behind.
        if (query_ != nullptr) {
            query_->SetListener(nullptr);
            try {
                std::exchange(query_, nullptr)->Close();
            } catch (const binding::Exception&) {
                // Nothing was opened.
            }
        }
        loading_ = false;
        valid_ = false;
        return;
    }
    if (query_ != nullptr &&
        ((query_->GetStatus() & TwClientDataView::kStatusNoContainer) != 0 || query_->GetQueryHandle() == -1)) {
        // No container, or no live query: nothing will report on this one.
        loading_ = false;
        valid_ = false;
    }
}

void TwParticipantBusyRanges::Close() {
    TwClientDataView* query = query_;
    if (query == nullptr) {
        valid_ = false;
        loading_ = false;
        return;
    }
    // The listener is called directly, while the ranges are still listed, because the query is
    // detached from this object before it closes.
    listener_->OnBusyDataChanged(query, nullptr, TwClientDataView::kResetting);
    ranges_.Clear();
    query_ = nullptr;
    query->SetListener(nullptr);
    try {
        query->Close();
    } catch (const binding::Exception&) {
        // The query went with its connection.
    }
    valid_ = false;
    loading_ = false;
}

void TwParticipantBusyRanges::OnChange(TwClientDataView* view, TwObject* item, uint32_t kind) {
    if (view != query_) return;
    const auto* range = dynamic_cast<const TwBusyRange*>(item);
    switch (kind) {
        case TwClientDataView::kInserted:
            if (range != nullptr) ranges_.InsertSorted(range);
            break;
        // A changed range that is not in the list is not added here.
        case TwClientDataView::kChanged:
            // Its start or end may have moved: keep the order.
            if (range != nullptr && ranges_.Remove(range)) ranges_.InsertSorted(range);
            break;
        case TwClientDataView::kRemoving:
            if (range != nullptr) ranges_.Remove(range);
            break;
        case TwClientDataView::kLoaded:
            loading_ = false;
            valid_ = (view->GetStatus() & TwClientDataView::kStatusNoContainer) == 0;
            break;
        // The listener hears of a reset before the list is cleared, but of a single removal after
        // it. Returning here keeps it from being told twice.
        case TwClientDataView::kResetting:
            listener_->OnBusyDataChanged(view, item, kind);
            ranges_.Clear();
            return;
        default:
            break;
    }
    listener_->OnBusyDataChanged(view, item, kind);
}
