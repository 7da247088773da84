/*
 * Runs a participant's two queries as a pair: both are opened and closed together, but a new
 * period reopens the busy ranges alone, because the work times are opened by URL without a period.
 */
#include "client/itemforms/TwBusyViewRow.h"

TwBusyViewRow::TwBusyViewRow(const UString& calendarUrl, bool hasUrl, TwBusyDataListener* listener)
    : url_(calendarUrl), busyRanges_(listener), workTimes_(listener), hasUrl_(hasUrl) {}

TwBusyViewRow::~TwBusyViewRow() {
    Close();
}

void TwBusyViewRow::StartQueries(const TwClientDataView::DataViewRef& dataView, tools::Date first, tools::Date last,
                                 const UString& excludedUid) {
    if (!hasUrl_) return;
    busyRanges_.Open(dataView, url_, first, last, excludedUid);
    workTimes_.Open(url_);
}

void TwBusyViewRow::Requery(tools::Date first, tools::Date last, const UString& excludedUid) {
    if (hasUrl_) busyRanges_.Reopen(first, last, excludedUid);
}

void TwBusyViewRow::Close() {
    workTimes_.Close();
    busyRanges_.Close();
}
