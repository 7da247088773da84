#include "core/dataview/TwRecurrenceLayer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

#include "core/dataview/MatchesQueryFilter.h"
#include "core/dataview/OccurrenceId.h"
#include "core/dataview/TwOccurrenceSink.h"
#include "core/dataview/TwRequestWorker.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/dataview/TwTimeIndex.h"
#include "core/items/TwEvent.h"
#include "core/items/TwTimeZone.h"
#include "core/items/TwTimeZoneInfo.h"
#include "core/values/TwDuration.h"
#include "core/values/TwPropertyLists.h"
#include "platform/binding/exceptions.h"

using binding::UString;

namespace {

constexpr uint16_t kGreater = 1;
constexpr uint16_t kGreaterOrEqual = 16;
constexpr uint16_t kLessOrEqual = 0x4001;
constexpr uint16_t kLess = 0x4010;
constexpr uint16_t kEqual = 2;
constexpr uint16_t kPreviousSearchBit = 8;
constexpr uint16_t kNextSearchBit = 16;
constexpr uint16_t kMaxOccurrences = 65535;
// Cancellation is asked after each object, not each hundredth: one series
// may expand to thousands of occurrences, so a released query ends sooner.
// Within one object it is asked every this many steps of a search.
constexpr uint32_t kCancelPoll = 100;

// Zone offsets the candidate span follows; a wilder zone makes every item
// a candidate.
constexpr int64_t kMaxZoneShift = 7 * 86400;
// Conversions drop hundredths and round to whole seconds; the candidate span
// reaches this many seconds further on either side.
constexpr int64_t kConversionSlack = 60;

constexpr tools::DateTime kEarliest{tools::Date(101), tools::Time(0)};
constexpr tools::DateTime kLatest{tools::Date(30000101), tools::Time(0)};

struct Handles {
    int16_t uid;
    int16_t startDate;
    int16_t endDate;
    int16_t recurrencies;
};

const Handles& H() {
    static const Handles handles = [] {
        TwObjectClass* cls = GetTwEventClass();
        return Handles{static_cast<int16_t>(cls->FindProperty(UString(u"Uid"))),
                       static_cast<int16_t>(cls->FindProperty(UString(u"StartDate"))),
                       static_cast<int16_t>(cls->FindProperty(UString(u"EndDate"))),
                       static_cast<int16_t>(cls->FindProperty(UString(u"Recurrencies")))};
    }();
    return handles;
}

bool HasHandle(const TwPropertyNameList& names, int16_t handle) {
    for (uint16_t i = names.Count(); i > 0; --i) {
        const TwPropertyName* name = names.At(i - 1);
        if (name != nullptr && name->handle == handle) return true;
    }
    return false;
}

bool HasValue(const TwPropertyValueList& values, int16_t handle) {
    return FindPropertyValueByHandle(values, static_cast<uint16_t>(handle)) != nullptr;
}

void AddName(TwPropertyNameList& names, int16_t handle, const UString& name) {
    if (HasHandle(names, handle)) return;
    TwPropertyName* entry = names.Append();
    if (entry == nullptr) return;
    entry->handle = handle;
    entry->PropertyName = name;
}

void AppendTime(TwPropertyValueList& values, const char16_t* name, int16_t handle, const tools::DateTime& time) {
    TwPropertyValue* entry = values.Append();
    if (entry == nullptr) return;
    entry->PropertyName = UString(name);
    entry->handle = handle;
    InsertDateTime(entry->Value, time);
}

// Removes the term at index from query when it is there.
void RemoveTerm(TwPropertySetQuery& query, uint16_t index) { query.Query.Remove(index); }

// The bound a date term sets: its DateTime, or a Date at 00:00 of that day
// (of the day after for the operators that exclude the day itself). False
// for any other value: such a term sets no bound.
bool TermBound(const TwPropertyQuery& term, tools::DateTime& out) {
    if (ExtractDateTime(term.Value, out)) return true;
    tools::Date date;
    if (!ExtractDate(term.Value, date)) return false;
    if (term.Operator == kLessOrEqual || term.Operator == kGreater) date += 1;
    out = tools::DateTime(date, tools::Time(0));
    return true;
}

bool SameZone(const TwTimeZone* a, const TwTimeZone* b) {
    if (a == b) return true;
    return a != nullptr && b != nullptr && a->Uid == b->Uid;
}

}  // namespace

TwRecurrenceLayer::TwRecurrenceLayer(const TwTimeZone* viewTimeZone, TwContainer* timeZones, TwContainer* inner,
                                     const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query)
    : type_(query.Type),
      containerQuery_(query),
      repetitionFilter_(query),
      requestedNames_(requestedNames),
      inner_(inner),
      timeZones_(timeZones) {
    if ((type_ & kPreviousSearchBit) != 0) {
        mode_ = Mode::kPrevious;
    } else if ((type_ & kNextSearchBit) != 0) {
        mode_ = Mode::kNext;
    }
    occurrenceFilter_.Type = type_;
    const UString startName(u"StartDate");
    const UString endName(u"EndDate");
    const UString uidName(u"Uid");
    int32_t uidTerm = -1;
    for (uint16_t i = query.Query.Count(); i > 0; --i) {
        const uint16_t index = static_cast<uint16_t>(i - 1);
        const TwPropertyQuery& term = *query.Query.At(index);
        const bool isEnd = term.PropertyName == endName;
        if (isEnd || term.PropertyName == startName) {
            hasEndTerm_ = hasEndTerm_ || isEnd;
            tools::DateTime bound;
            if (TermBound(term, bound)) {
                const bool searchEnd = isEnd && mode_ == Mode::kPrevious;
                switch (term.Operator) {
                    case kLess:
                        if (bound <= rangeEnd_) rangeEnd_ = bound, endOperator_ = kLess;
                        break;
                    case kLessOrEqual:
                        if (bound < rangeEnd_) rangeEnd_ = bound, endOperator_ = kLessOrEqual;
                        break;
                    case kGreater:
                        if (!searchEnd && bound >= rangeStart_) rangeStart_ = bound, startOperator_ = kGreater;
                        break;
                    case kGreaterOrEqual:
                        if (!searchEnd && bound > rangeStart_) rangeStart_ = bound, startOperator_ = kGreaterOrEqual;
                        break;
                    default: break;
                }
            }
            occurrenceFilter_.Query.Append(term);
            RemoveTerm(repetitionFilter_, index);
            AddName(filterNames_, term.handle, term.PropertyName);
            continue;
        }
        if (term.PropertyName == uidName && term.Operator == kEqual && uidTerm < 0) {
            uidTerm = index;
            TwValueHolder text;
            GetUStringType()->Convert(text, term.Value);
            ExtractUString(text, uidFilter_);
            UString uid;
            uidIsOccurrence_ = ParseOccurrenceId(uidFilter_, uid);
            RemoveTerm(repetitionFilter_, index);
            RemoveTerm(containerQuery_, index);
            continue;
        }
        AddName(filterNames_, term.handle, term.PropertyName);
        AddName(repetitionNames_, term.handle, term.PropertyName);
    }
    // Date terms not resolved beneath still meet the values made here.
    ResolvePropertyNameHandles(GetTwEventClass(), occurrenceFilter_.Query);

    if (mode_ == Mode::kRange && uidFilter_.IsEmpty() && !hasEndTerm_) {
        throw binding::IllegalArgumentException(UString(), 0);
    }
    if (uidIsOccurrence_) {
        UString uid;
        tools::DateTime start;
        ParseOccurrenceId(uidFilter_, uid, &start);
        rangeStart_ = start;
        rangeEnd_ = tools::DateTime(start).AddDays(1);
    }
    // Where every term's property is among the requested names and every
    // term must hold, the requested values can be tested against the terms:
    // the other values do not change the outcome (MatchesQueryFilter).
    filterInRequested_ = (type_ & TwQueryType::kAllTerms) != 0 && requestedNames_.Count() > 0;
    for (uint16_t i = 0; i < filterNames_.Count() && filterInRequested_; ++i) {
        filterInRequested_ = HasHandle(requestedNames_, filterNames_.At(i)->handle);
    }
    for (uint16_t i = 0; i < requestedNames_.Count(); ++i) {
        const TwPropertyName* name = requestedNames_.At(i);
        if (name->PropertyName == startName || name->PropertyName == endName) continue;
        if (name->handle == H().startDate || name->handle == H().endDate) continue;
        occurrenceValueNames_.Append(*name);
    }
    Reset(viewTimeZone);
    // Last: from here on notices may come from other threads.
    if (inner_ != nullptr) inner_->AddListener(this);
}

TwRecurrenceLayer::~TwRecurrenceLayer() {
    if (inner_ != nullptr) inner_->RemoveListener(this);
}

void TwRecurrenceLayer::SetSink(TwOccurrenceSink* sink) {
    std::lock_guard guard(lock_);
    sink_ = sink;
}

// ---- zones ----

TwRecurrenceLayer::ItemZone TwRecurrenceLayer::ZoneOf(const TwEvent& event) const {
    // An all-day event's times are dates: the same wall clock in every zone.
    if (viewZone_ == nullptr || event.TimeZoneUid == viewZone_->Uid || event.DayEvent != 0) return {};
    ItemZone zone;
    zone.isView = false;
    if (auto* stored = dynamic_cast<TwStoredContainer*>(timeZones_)) {
        const auto* found = dynamic_cast<const TwTimeZone*>(stored->FindByUid(event.TimeZoneUid));
        if (found != nullptr && found->removed == 0) zone.zone = found;
    }
    return zone;
}

void TwRecurrenceLayer::ItemToView(const ItemZone& zone, tools::DateTime& time) const {
    if (zone.isView) return;
    if (zone.zone != nullptr) zone.zone->ToUtc(time);
    if (viewZone_ != nullptr) viewZone_->ToLocalTime(time);
}

void TwRecurrenceLayer::ItemToUtc(const ItemZone& zone, tools::DateTime& time) const {
    const TwTimeZone* from = zone.isView ? viewZone_ : zone.zone;
    if (from != nullptr) from->ToUtc(time);
}

void TwRecurrenceLayer::UtcToItem(const ItemZone& zone, tools::DateTime& time) const {
    // The open ends of a range stay where they are.
    if (time <= kEarliest || time >= kLatest) return;
    const TwTimeZone* to = zone.isView ? viewZone_ : zone.zone;
    if (to != nullptr) to->ToLocalTime(time);
}

void TwRecurrenceLayer::Reset(const TwTimeZone* viewTimeZone) {
    std::lock_guard guard(lock_);
    if (zoneSet_ && SameZone(viewTimeZone, viewZone_)) return;
    const bool hadZone = zoneSet_;
    emitted_.clear();
    if (hadZone) SendOne(UString(), UpdateReset);
    viewZone_ = viewTimeZone;
    zoneSet_ = true;
    utcStart_ = rangeStart_;
    utcEnd_ = rangeEnd_;
    if (viewZone_ != nullptr) {
        if (utcStart_ > kEarliest && utcStart_ < kLatest) viewZone_->ToUtc(utcStart_);
        if (utcEnd_ > kEarliest && utcEnd_ < kLatest) viewZone_->ToUtc(utcEnd_);
    }
    if (hadZone && !searchDone_) {
        TwPropertySetUpdateList fresh;
        RunLocked(fresh);
    }
}

// ---- the result ----

TwTimeSpan TwRecurrenceLayer::CandidateSpan() const {
    // An item's times are stored on its own wall clock. Those of the view's
    // zone meet the local range; every other item meets the UTC range moved
    // by its zone's offset (none when its zone is unknown), and a series
    // expands around the UTC range moved into its zone. So the span runs
    // from the earlier start to the later end over every offset a zone of
    // the view or of the container can apply.
    int64_t least = 0;
    int64_t most = 0;
    bool wild = false;
    auto take = [&](const TwTimeZone& zone) {
        for (uint16_t i = 0; i < zone.TimeZoneInfos.Count(); ++i) {
            const TwTimeZoneInfo* info = zone.TimeZoneInfos.At(i);
            if (info == nullptr) continue;
            const int64_t offset = info->Offset.GetSeconds();
            wild = wild || offset > kMaxZoneShift || offset < -kMaxZoneShift;
            least = std::min(least, offset);
            most = std::max(most, offset);
        }
    };
    if (viewZone_ != nullptr) take(*viewZone_);
    if (auto* stored = dynamic_cast<TwStoredContainer*>(timeZones_)) {
        std::unique_ptr<TwContainerCursor> zones = stored->Query(TwPropertySetQuery());
        while (zones && zones->HasNext()) {
            if (const auto* zone = dynamic_cast<const TwTimeZone*>(zones->Next())) take(*zone);
        }
    }
    // Beyond this the clamps of date arithmetic could matter: every item is
    // a candidate.
    if (wild) return {};
    constexpr int64_t kHundredths = TwTimeIndex::kHundredthsPerSecond;
    TwTimeSpan span;
    const std::optional<int64_t> localStart = TwTimeIndex::KeyOf(rangeStart_);
    const std::optional<int64_t> utcStart = TwTimeIndex::KeyOf(utcStart_);
    if (rangeStart_ > kEarliest && utcStart_ > kEarliest && localStart && utcStart) {
        span.from = std::min(*localStart, *utcStart + least * kHundredths) - kConversionSlack * kHundredths;
    }
    const std::optional<int64_t> localEnd = TwTimeIndex::KeyOf(rangeEnd_);
    const std::optional<int64_t> utcEnd = TwTimeIndex::KeyOf(utcEnd_);
    if (rangeEnd_ < kLatest && utcEnd_ < kLatest && localEnd && utcEnd) {
        span.to = std::max(*localEnd, *utcEnd + most * kHundredths) + kConversionSlack * kHundredths;
    }
    return span;
}

void TwRecurrenceLayer::Run(TwPropertySetUpdateList& updates) {
    std::lock_guard guard(lock_);
    RunLocked(updates);
}

void TwRecurrenceLayer::RunLocked(TwPropertySetUpdateList& updates) {
    if (inner_ == nullptr || searchDone_) return;
    std::unique_ptr<TwContainerCursor> cursor = inner_->QueryTimeSpan(containerQuery_, CandidateSpan());
    if (!cursor) return;
    searchBase_ = updates.Count();
    firstResultEntries_ = updates.Count();
    while (cursor->HasNext()) {
        TwObject* object = cursor->Next();
        if (object != nullptr) ExpandItem(object, updates);
        // An unfinished result is never reported.
        if (IsCurrentRequestCancelled()) return;
    }
    // A search keeps only its best entries, so what its list holds is all.
    FinishFirstResultLocked(updates, mode_ == Mode::kRange ? firstResultEntries_ : updates.Count());
    if (mode_ != Mode::kRange) {
        // A search answers once.
        SetQueryListener({});
        sink_ = nullptr;
        searchDone_ = true;
    }
}

void TwRecurrenceLayer::ExpandItem(TwObject* object, TwPropertySetUpdateList& list) {
    std::lock_guard guard(lock_);
    auto* event = dynamic_cast<TwEvent*>(object);
    if (event == nullptr) return;
    if (event->removed != 0 && (type_ & TwQueryType::kWithRemoved) == 0) return;
    const ItemZone zone = ZoneOf(*event);
    if (event->Recurrencies.Count() == 0) {
        ExpandSingle(*event, zone, list);
    } else {
        ExpandRepeated(*event, zone, list);
    }
}

bool TwRecurrenceLayer::SingleMatches(TwEvent& event, const ItemZone& zone, TwPropertyValueList* requested) {
    if (!uidFilter_.IsEmpty() && uidFilter_ != event.Uid) return false;
    tools::DateTime start = event.StartDate;
    tools::DateTime end = event.EndDate;
    bool overlaps = false;
    if (zone.isView) {
        overlaps = rangeStart_ <= end && rangeEnd_ >= start && (mode_ != Mode::kPrevious || rangeStart_ <= start);
    } else {
        ItemToUtc(zone, start);
        ItemToUtc(zone, end);
        overlaps = utcStart_ <= end && utcEnd_ >= start && (mode_ != Mode::kPrevious || utcStart_ <= start);
    }
    if (!overlaps) return false;
    if (filterNames_.Count() == 0) return true;
    if (requested != nullptr && filterInRequested_) {
        // One read through the levels serves the filter and the entry.
        inner_->GetValues(&event, requestedNames_, *requested);
        return MatchesQueryFilter(&event, *requested, containerQuery_.Query, type_);
    }
    TwPropertyValueList values;
    inner_->GetValues(&event, filterNames_, values);
    return MatchesQueryFilter(&event, values, containerQuery_.Query, type_);
}

void TwRecurrenceLayer::ExpandSingle(TwEvent& event, const ItemZone& zone, TwPropertySetUpdateList& list) {
    TwPropertyValueList values;
    if (!SingleMatches(event, zone, &values)) return;
    const bool read = filterNames_.Count() > 0 && filterInRequested_;
    Emit(event.Uid, event.Uid);
    if (mode_ != Mode::kRange) {
        tools::DateTime start = event.StartDate;
        ItemToView(zone, start);
        const tools::DateTime bound = mode_ == Mode::kNext ? rangeEnd_ : rangeStart_;
        // The overlap test kept only items no worse than the bound.
        if (start != bound && !TakeSearchCandidate(start, list)) return;
    }
    if (!read) inner_->GetValues(&event, requestedNames_, values);
    Add(&event, event.Uid, values, list);
}

bool TwRecurrenceLayer::TakeSearchCandidate(const tools::DateTime& start, TwPropertySetUpdateList& list) {
    bool best = false;
    if (mode_ == Mode::kNext) {
        if (rangeEnd_ > start) {
            best = true;
            rangeEnd_ = start;
            endOperator_ = kLessOrEqual;
            utcEnd_ = start;
            if (viewZone_ != nullptr) viewZone_->ToUtc(utcEnd_);
        } else if (!(start == rangeEnd_ && endOperator_ != kLess)) {
            return false;
        }
    } else {
        if (rangeStart_ < start) {
            best = true;
            rangeStart_ = start;
            startOperator_ = kGreaterOrEqual;
            utcStart_ = start;
            if (viewZone_ != nullptr) viewZone_->ToUtc(utcStart_);
        } else if (!(start == rangeStart_ && startOperator_ != kGreater)) {
            return false;
        }
    }
    // A new best displaces what was found before.
    if (best && sink_ == nullptr) {
        while (list.Count() > searchBase_) list.Remove(static_cast<uint16_t>(list.Count() - 1));
    }
    return true;
}

void TwRecurrenceLayer::ExpandRepeated(TwEvent& event, const ItemZone& zone, TwPropertySetUpdateList& list) {
    // A plain uid never selects a repeated item.
    if (!uidFilter_.IsEmpty() && !uidIsOccurrence_) return;
    if (repetitionNames_.Count() > 0) {
        TwPropertyValueList values;
        inner_->GetValues(&event, repetitionNames_, values);
        if (!MatchesQueryFilter(&event, values, repetitionFilter_.Query, type_)) return;
    }
    const TwRecurrency& rule = *event.Recurrencies.At(0);
    // Rules run on the stored times, in the item's own zone: the times the
    // level beneath shows are in the view's zone already.
    const tools::DateTime itemStart = event.StartDate;
    const TwDuration length = DurationBetween(itemStart, event.EndDate);
    const int32_t spread = length.GetSeconds() < 0 ? -length.GetSeconds() : length.GetSeconds();
    tools::DateTime from = utcStart_;
    tools::DateTime to = utcEnd_;
    UtcToItem(zone, from);
    UtcToItem(zone, to);
    from = AddDurationToDateTime(from, -spread);
    to = AddDurationToDateTime(to, spread);

    bool prepared = false;
    TwPropertyValueList shared;  // the values every occurrence carries
    bool first = true;
    bool ended = false;
    std::vector<tools::DateTime> occurrences;
    uint32_t steps = 0;
    while (!ended) {
        // A search may step through occurrences until the end of time when
        // none passes the filter.
        if (++steps % kCancelPoll == 0 && IsCurrentRequestCancelled()) return;
        occurrences.clear();
        tools::DateTime found;
        switch (mode_) {
            case Mode::kRange:
                ExpandOccurrences(rule, itemStart, from, to, occurrences, kMaxOccurrences);
                ended = true;
                break;
            case Mode::kNext:
                if (rule.GetNextOccurrence(itemStart, from, found, first && startOperator_ == kGreaterOrEqual)) {
                    occurrences.push_back(found);
                    from = found;
                }
                break;
            case Mode::kPrevious:
                if (rule.GetPreviousOccurrence(itemStart, to, found, first && endOperator_ == kLessOrEqual)) {
                    occurrences.push_back(found);
                    to = found;
                }
                break;
        }
        first = false;
        if (occurrences.empty()) return;
        if (!prepared) {
            // A viewer who may not see the times gets no occurrences.
            TwPropertyNameList times;
            AddName(times, H().startDate, UString(u"StartDate"));
            AddName(times, H().endDate, UString(u"EndDate"));
            TwPropertyValueList visible;
            inner_->GetValues(&event, times, visible);
            const TwValueHolder* s = FindPropertyValueByHandle(visible, static_cast<uint16_t>(H().startDate));
            const TwValueHolder* e = FindPropertyValueByHandle(visible, static_cast<uint16_t>(H().endDate));
            if (s == nullptr || e == nullptr || !s->HasValue() || !e->HasValue()) return;
            if (occurrenceValueNames_.Count() > 0) {
                inner_->GetValues(&event, occurrenceValueNames_, shared);
            } else {
                TwPropertyValueList all;
                inner_->GetValues(&event, TwPropertyNameList(), all);
                for (uint16_t i = 0; i < all.Count(); ++i) {
                    const TwPropertyValue* v = all.At(i);
                    if (v->handle == H().startDate || v->handle == H().endDate || v->handle == H().uid) continue;
                    shared.Append(*v);
                }
            }
            prepared = true;
        }
        for (size_t i = occurrences.size(); i > 0; --i) {
            tools::DateTime start = occurrences[i - 1];
            tools::DateTime end = AddDurationToDateTime(start, length);
            ItemToView(zone, start);
            ItemToView(zone, end);
            // Past the current best of a search nothing can win any more.
            if (mode_ == Mode::kNext && start > rangeEnd_) return;
            if (mode_ == Mode::kPrevious && start < rangeStart_) return;
            if (endOperator_ == kLess && start == rangeEnd_) continue;
            if (startOperator_ == kGreater && end == rangeStart_) continue;
            TwPropertyValueList values;
            bool built = false;
            if (occurrenceFilter_.Query.Count() > 0) {
                if ((type_ & TwQueryType::kAllTerms) != 0) {
                    // Every term must hold: the entry's other values do not
                    // change the outcome, so its values serve the test.
                    values = shared;
                    AppendTime(values, u"StartDate", H().startDate, start);
                    AppendTime(values, u"EndDate", H().endDate, end);
                    built = true;
                    if (!MatchesQueryFilter(&event, values, occurrenceFilter_.Query, type_)) continue;
                } else {
                    TwPropertyValueList times;
                    AppendTime(times, u"StartDate", H().startDate, start);
                    AppendTime(times, u"EndDate", H().endDate, end);
                    if (!MatchesQueryFilter(&event, times, occurrenceFilter_.Query, type_)) continue;
                }
            }
            const UString id = BuildOccurrenceId(event.Uid, start);
            if (!uidFilter_.IsEmpty() && uidFilter_ != id) continue;
            Emit(event.Uid, id);
            // A search ends with the first occurrence that passes.
            const bool search = mode_ != Mode::kRange;
            if (search) ended = true;
            if (search && !TakeSearchCandidate(start, list)) break;
            if (!built) {
                values = shared;
                AppendTime(values, u"StartDate", H().startDate, start);
                AppendTime(values, u"EndDate", H().endDate, end);
            }
            Add(&event, id, values, list);
            if (search) break;
        }
    }
}

void TwRecurrenceLayer::Add(TwObject* object, const UString& uid, TwPropertyValueList& values,
                            TwPropertySetUpdateList& list) {
    if (sink_ != nullptr) {
        sink_->OccurrenceAdded(object, uid, values);
        return;
    }
    // A search drops its earlier entries from the list, so only a range's
    // list may go out in parts.
    if (mode_ == Mode::kRange) {
        SendIfFullLocked(list);
        ++firstResultEntries_;
    }
    TwPropertySetUpdate* entry = AppendUpdate(list, uid, UpdateAdded);
    if (entry != nullptr && !entry->Values.Swap(values)) entry->Values = values;
}

void TwRecurrenceLayer::Emit(const UString& uid, const UString& id) { emitted_[uid].push_back(id); }

bool TwRecurrenceLayer::IsListed(const UString& uid) const {
    auto it = emitted_.find(uid);
    return it != emitted_.end() && !it->second.empty();
}

void TwRecurrenceLayer::RemoveEmitted(TwObject* object, const UString& uid, TwPropertySetUpdateList& list) {
    auto it = emitted_.find(uid);
    if (it == emitted_.end()) return;
    const std::vector<UString> ids = std::move(it->second);
    emitted_.erase(it);
    for (size_t i = ids.size(); i > 0; --i) {
        if (sink_ != nullptr) {
            sink_->OccurrenceRemoved(object, ids[i - 1]);
        } else {
            AppendUpdate(list, ids[i - 1], UpdateRemoved);
        }
    }
}

void TwRecurrenceLayer::SendList(const TwPropertySetUpdateList& list) {
    if (HasQueryListener()) Send(list);
}

// ---- notices ----

void TwRecurrenceLayer::ObjectInserted(TwObject* object) {
    std::lock_guard guard(lock_);
    auto* event = dynamic_cast<TwEvent*>(object);
    if (searchDone_ || event == nullptr) return;
    // Reported by a Run that saw it already.
    if (IsListed(event->Uid)) return;
    TwPropertySetUpdateList list;
    ExpandItem(object, list);
    SendList(list);
}

void TwRecurrenceLayer::ObjectRemoved(TwObject* object) {
    std::lock_guard guard(lock_);
    auto* event = dynamic_cast<TwEvent*>(object);
    if (searchDone_ || event == nullptr) return;
    TwPropertySetUpdateList list;
    RemoveEmitted(object, event->Uid, list);
    SendList(list);
}

void TwRecurrenceLayer::ObjectChanged(TwObject* object, const TwPropertyValueList& previous,
                                      const TwPropertyValueList& changed) {
    std::lock_guard guard(lock_);
    auto* event = dynamic_cast<TwEvent*>(object);
    if (searchDone_ || event == nullptr) return;
    const bool repeated = event->Recurrencies.Count() > 0;
    const bool timesChanged = HasValue(changed, H().startDate) || HasValue(changed, H().endDate);
    // A moved item or new rules: its occurrences are others now. A moved
    // single item may leave or enter the range too.
    if (HasValue(changed, H().recurrencies) || timesChanged || HasValue(changed, H().uid)) {
        const bool wasListed = IsListed(event->Uid);
        if (!repeated && wasListed && !HasValue(changed, H().uid) && SingleMatches(*event, ZoneOf(*event))) {
            // Still in the result: only the change is sent (below).
        } else {
            // The previous uid when it changed is the one the client knows.
            if (const TwValueHolder* old = FindPropertyValueByHandle(previous, static_cast<uint16_t>(H().uid))) {
                UString oldUid;
                if (ExtractUString(*old, oldUid) && oldUid != event->Uid) {
                    TwPropertySetUpdateList list;
                    RemoveEmitted(object, oldUid, list);
                    SendList(list);
                }
            }
            ObjectRemoved(object);
            ObjectInserted(object);
            return;
        }
    }
    const bool listed = IsListed(event->Uid);
    if (repeated && !listed) {
        ObjectInserted(object);
        return;
    }
    bool matches = false;
    if (listed) {
        matches = MatchesQueryFilter(object, changed, repetitionFilter_.Query, type_);
    } else {
        bool touches = false;
        for (uint16_t i = changed.Count(); i > 0 && !touches; --i) {
            touches = HasHandle(filterNames_, changed.At(i - 1)->handle);
        }
        if (touches) {
            TwPropertyValueList values;
            inner_->GetValues(object, filterNames_, values);
            matches = MatchesQueryFilter(object, values, repetitionFilter_.Query, type_);
        }
    }
    if (!listed) {
        if (matches) ObjectInserted(object);
        return;
    }
    if (!matches) {
        ObjectRemoved(object);
        return;
    }
    TwPropertyValueList delivered;
    if (requestedNames_.Count() == 0) {
        delivered = changed;
    } else {
        for (uint16_t i = 0; i < changed.Count(); ++i) {
            const TwPropertyValue* value = changed.At(i);
            if (HasHandle(requestedNames_, value->handle)) delivered.Append(*value);
        }
    }
    if (delivered.Count() == 0) return;
    TwPropertySetUpdateList list;
    const std::vector<UString>& ids = emitted_[event->Uid];
    for (size_t i = ids.size(); i > 0; --i) {
        UString uid;
        if (repeated && !ParseOccurrenceId(ids[i - 1], uid)) continue;
        if (sink_ != nullptr) {
            sink_->OccurrenceChanged(object, ids[i - 1], delivered);
        } else if (TwPropertySetUpdate* entry = AppendUpdate(list, ids[i - 1], UpdateChanged)) {
            entry->Values = delivered;
        }
        // A single item was sent once, under its uid.
        if (!repeated) break;
    }
    SendList(list);
}
