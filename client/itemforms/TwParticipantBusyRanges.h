// A participant's busy ranges for the busy view: one busy-range query at a
// time and its ranges in the view's order. The ranges belong to the query;
// closing tells the listener that they go (64) before they do, so it can take
// them out of its own lists first.
//
// Loading is set while a query has not reported that loading finished;
// valid tells whether the last finished load succeeded. A re-open for a new
// period keeps valid, so a row that showed data is not hatched while it
// reloads. A query that cannot even be opened counts as finished and not
// valid at once: nothing will ever report on it.
#pragma once

#include "client/itemforms/TwBusyDataListener.h"
#include "client/itemforms/TwBusyRangeList.h"
#include "client/session/TwClientDataView.h"
#include "client/session/TwDataViewListener.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwParticipantBusyRanges : public TwDataViewListener {
public:
    using UString = binding::UString;
    using DataViewRef = TwClientDataView::DataViewRef;

    explicit TwParticipantBusyRanges(TwBusyDataListener* listener) : listener_(listener) {}
    virtual ~TwParticipantBusyRanges();
    TwParticipantBusyRanges(const TwParticipantBusyRanges&) = delete;
    TwParticipantBusyRanges& operator=(const TwParticipantBusyRanges&) = delete;

    void Open(const DataViewRef& dataView, const UString& calendarUrl, tools::Date first, tools::Date last,
              const UString& excludedUid);
    // The same calendar over a new period; nothing when never opened.
    virtual void Reopen(tools::Date first, tools::Date last, const UString& excludedUid);
    void Close();

    virtual void OnChange(TwClientDataView* view, TwObject* item, uint32_t kind);
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override { OnChange(view, item, kind); }
    void DataViewFull(TwClientDataView*) override {}

    TwClientDataView* GetQuery() const { return query_; }
    const TwBusyRangeList& GetRanges() const { return ranges_; }
    bool IsLoading() const { return loading_; }
    bool IsValid() const { return valid_; }

private:
    void Start(tools::Date first, tools::Date last, const UString& excludedUid);

    TwBusyDataListener* listener_;    // not owned
    TwClientDataView* query_ = nullptr;  // closed, never deleted, by the holder
    DataViewRef dataView_;
    UString calendarUrl_;
    bool opened_ = false;
    TwBusyRangeList ranges_;
    bool loading_ = false;
    bool valid_ = false;
};
