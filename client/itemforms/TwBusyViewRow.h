// One participant's row of the busy view: the participant's calendar URL,
// its busy ranges and its work times. A row without a URL opens no query,
// never loads and shows no data.
#pragma once

#include "client/itemforms/TwParticipantBusyRanges.h"
#include "client/itemforms/TwParticipantWorkTimes.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwBusyViewRow {
public:
    using UString = binding::UString;

    TwBusyViewRow(const UString& calendarUrl, bool hasUrl, TwBusyDataListener* listener);
    // Closes the work-time query, then the busy query.
    virtual ~TwBusyViewRow();
    TwBusyViewRow(const TwBusyViewRow&) = delete;
    TwBusyViewRow& operator=(const TwBusyViewRow&) = delete;

    void StartQueries(const TwClientDataView::DataViewRef& dataView, tools::Date first, tools::Date last,
                      const UString& excludedUid);
    // The busy query over a new period.
    virtual void Requery(tools::Date first, tools::Date last, const UString& excludedUid);
    void Close();

    const UString& GetUrl() const { return url_; }
    bool HasUrl() const { return hasUrl_; }
    TwParticipantBusyRanges& GetBusyRanges() { return busyRanges_; }
    const TwParticipantBusyRanges& GetBusyRanges() const { return busyRanges_; }
    TwParticipantWorkTimes& GetWorkTimes() { return workTimes_; }
    const TwParticipantWorkTimes& GetWorkTimes() const { return workTimes_; }

private:
    UString url_;
    TwParticipantBusyRanges busyRanges_;
    TwParticipantWorkTimes workTimes_;
    bool hasUrl_;
};
