// The query layer that shows repeated events as their occurrences: a range
// query gets one entry per occurrence inside the range, each with its own
// StartDate and EndDate and an occurrence id (OccurrenceId.h); single events
// pass as they are, under their plain uid. Two searches are answered too:
// the earliest item after a point (next search, query Type bit 16) and the
// latest before one (previous search, bit 8); a search sends its result once
// and no later changes. A live range query follows insertions, removals and
// changes of the level beneath in terms of occurrences.
//
// Rules expand in the item's own zone (a weekly Monday stays Monday on the
// wall clock of the item) and each occurrence is then shown in the view's
// zone; the level beneath (the client filter) shows single items in the
// view's zone already. An item naming no stored zone holds UTC, as the client
// filter reads it. Without a view zone no time is converted.
//
// Only the first rule of an item is expanded, at most 65,535 occurrences per
// item and query.
//
// A Run reads only the items whose stored times can meet the range
// (CandidateSpan, TwTimeIndex), so its cost follows the range, not the size
// of the calendar; every candidate is still tested in full, so the result
// is the one a walk over every item gives.
//
// Threads: as every layer, under lock_ for a whole Run and every notice.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/dataview/TwContainer.h"
#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwContainerListener.h"
#include "core/dataview/TwTimeIndex.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwOccurrenceSink;
struct TwEvent;
struct TwTimeZone;

class TwRecurrenceLayer : public TwContainerLayer, public TwContainerListener {
public:
    enum class Mode : uint8_t { kRange, kPrevious, kNext };

    // Splits the query into the filters of single items, of series and of
    // occurrences, then registers with inner. Handles of the terms and the
    // requested names are resolved against inner already. Throws
    // IllegalArgumentException (empty message, position 0) for a range query
    // without a uid term and without any EndDate term: it would be endless.
    // Nothing is owned; inner, the zones and their container outlive the layer.
    TwRecurrenceLayer(const TwTimeZone* viewTimeZone, TwContainer* timeZones, TwContainer* inner,
                      const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query);
    // Unregisters first: once it returns no notice runs in the layer.
    ~TwRecurrenceLayer() override;

    void Run(TwPropertySetUpdateList& updates) override;
    // A new view zone voids the result: UpdateReset, then the result anew
    // (after the first zone). The same zone does nothing.
    void Reset(const TwTimeZone* viewTimeZone) override;

    void ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                       const TwPropertyValueList& changed) override;
    void ObjectInserted(TwObject* object) override;
    void ObjectRemoved(TwObject* object) override;
    // A live query whose lists go through a delivery hears later.
    bool HearsLater() const override { return HasDelivery(); }

    // Entries of object go to list (or the sink).
    void ExpandItem(TwObject* object, TwPropertySetUpdateList& list);
    // Occurrences go to sink instead of result lists; null: back to lists.
    // Not owned.
    void SetSink(TwOccurrenceSink* sink);

    Mode GetMode() const { return mode_; }
    // The range in the view's zone, as the terms set it.
    tools::DateTime GetRangeStart() const { return rangeStart_; }
    tools::DateTime GetRangeEnd() const { return rangeEnd_; }

private:
    // The zone an item's times are in. isView: no conversion is needed.
    struct ItemZone {
        const TwTimeZone* zone = nullptr;  // null and not isView: UTC
        bool isView = true;
    };

    // All with lock_ held.
    void RunLocked(TwPropertySetUpdateList& updates);
    // The stored times (TwTimeIndex) an item must reach to give this query
    // anything: the level beneath may leave out every item outside them.
    TwTimeSpan CandidateSpan() const;
    ItemZone ZoneOf(const TwEvent& event) const;
    void ExpandSingle(TwEvent& event, const ItemZone& zone, TwPropertySetUpdateList& list);
    void ExpandRepeated(TwEvent& event, const ItemZone& zone, TwPropertySetUpdateList& list);
    // Overlap with the range and the container query. With requested, the
    // requested values may serve the test (filterInRequested_): they are
    // then read into it.
    bool SingleMatches(TwEvent& event, const ItemZone& zone, TwPropertyValueList* requested = nullptr);
    // A passing occurrence (start and end in the view's zone) against the
    // current best of a search; false when it is dropped.
    bool TakeSearchCandidate(const tools::DateTime& start, TwPropertySetUpdateList& list);
    // Hands values on (a list entry takes them over; values may be left empty).
    void Add(TwObject* object, const binding::UString& uid, TwPropertyValueList& values,
             TwPropertySetUpdateList& list);
    void Emit(const binding::UString& uid, const binding::UString& id);
    void RemoveEmitted(TwObject* object, const binding::UString& uid, TwPropertySetUpdateList& list);
    bool IsListed(const binding::UString& uid) const;
    void SendList(const TwPropertySetUpdateList& list);

    // Time conversions; each does nothing without a zone to convert with.
    void ItemToView(const ItemZone& zone, tools::DateTime& time) const;
    void ItemToUtc(const ItemZone& zone, tools::DateTime& time) const;
    void UtcToItem(const ItemZone& zone, tools::DateTime& time) const;

    Mode mode_ = Mode::kRange;
    uint16_t type_ = 0;
    TwPropertySetQuery containerQuery_;   // without the uid term: the filter of single items
    TwPropertySetQuery repetitionFilter_; // without uid and date terms: the filter of series
    TwPropertySetQuery occurrenceFilter_; // the date terms alone: the filter of each occurrence
    TwPropertyNameList filterNames_;
    TwPropertyNameList repetitionNames_;
    TwPropertyNameList occurrenceValueNames_;
    TwPropertyNameList requestedNames_;
    bool hasEndTerm_ = false;
    bool filterInRequested_ = false;  // the requested values hold every filter value

    // The rest is guarded by lock_.
    uint16_t startOperator_ = 0;
    uint16_t endOperator_ = 0;
    tools::DateTime rangeStart_{tools::Date(101), tools::Time(0)};
    tools::DateTime rangeEnd_{tools::Date(30000101), tools::Time(0)};
    tools::DateTime utcStart_;
    tools::DateTime utcEnd_;
    binding::UString uidFilter_;
    bool uidIsOccurrence_ = false;
    TwContainer* inner_;             // not owned
    TwContainer* timeZones_;         // not owned
    TwOccurrenceSink* sink_ = nullptr;  // not owned
    const TwTimeZone* viewZone_ = nullptr;  // not owned
    bool zoneSet_ = false;
    bool searchDone_ = false;        // a search has sent its result
    // Where the entries of the running search begin in its list.
    uint16_t searchBase_ = 0;
    // Entries a range's first result made so far, sent or not.
    uint64_t firstResultEntries_ = 0;
    // Every uid or occurrence id sent, by the item's uid, in sending order.
    std::unordered_map<binding::UString, std::vector<binding::UString>, binding::UStringHash> emitted_;
};
