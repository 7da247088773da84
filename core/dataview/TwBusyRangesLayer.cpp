/*
 * Keeps one span per occurrence and derives from them the merged picture of busy time. The sink
 * methods edit spans_ and call NotifyLocked, which rebuilds the picture and sends its difference
 * from shown_, the picture last collected. Until Run has set live_, they only gather spans; Run
 * then collects against an empty shown_, so that each stretch goes out as an addition. Spans,
 * picture and live_ are shared under lock_.
 */
#include "core/dataview/TwBusyRangesLayer.h"

#include <algorithm>
#include <unordered_map>

#include "core/dataview/TwContainer.h"
#include "core/items/TwEvent.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"

namespace {

constexpr const char16_t* kReadNames[] = {u"StartDate", u"EndDate", u"BusyType", u"Uid"};

// Covers each field of the range, so equal ranges need no update.
bool SameRange(const TwBusyRange& a, const TwBusyRange& b) {
    return a.Uid == b.Uid && TwBusyRange::SameExtent(a, b) && a.BusyType == b.BusyType;
}

}  // namespace

TwBusyRangesLayer::TwBusyRangesLayer(const TwTimeZone* viewTimeZone, TwContainer* timeZones, TwContainer* beneath,
                                     const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query)
    : resultNames_(requestedNames) {
    for (const char16_t* name : kReadNames) {
        TwPropertyName* entry = readNames_.Append();
        if (entry != nullptr) entry->PropertyName = binding::UString(name);
    }
    beneath->ResolveNameHandles(readNames_);
    ResolvePropertyNameHandles(GetTwBusyRangeClass(), resultNames_);
    inner_ = std::make_unique<TwRecurrenceLayer>(viewTimeZone, timeZones, beneath, readNames_, query);
    inner_->SetSink(this);
}

// Destroys the inner layer while the spans and the lock its sink calls use still exist.
TwBusyRangesLayer::~TwBusyRangesLayer() { inner_.reset(); }

void TwBusyRangesLayer::Run(TwPropertySetUpdateList& updates) {
    TwPropertySetUpdateList scratch;
    // The spans come in through the sink calls; this list is not read.
    inner_->Run(scratch);
    std::lock_guard guard(lock_);
    CollectLocked(updates);
    if (HasQueryListener()) {
        // The completion entry follows the additions, so it is sent even when the picture is
        // empty.
        AppendUpdate(updates, binding::UString(), UpdateComplete);
        Send(updates);
    }
    live_ = true;
}

// Overwrites only what is present and readable. A change that names just EndDate keeps the old
// start and type; a new span lacking a value keeps the default of its field.
void TwBusyRangesLayer::Fill(TwBusyRange& range, const TwPropertyValueList& values) {
    const TwValueHolder* start = FindPropertyValueByName(values, binding::UString(u"StartDate"));
    const TwValueHolder* end = FindPropertyValueByName(values, binding::UString(u"EndDate"));
    const TwValueHolder* type = FindPropertyValueByName(values, binding::UString(u"BusyType"));
    tools::DateTime t;
    if (start != nullptr && ExtractDateTime(*start, t)) range.StartDate = t;
    if (end != nullptr && ExtractDateTime(*end, t)) range.EndDate = t;
    uint16_t busyType = 0;
    if (type != nullptr && ExtractUInt16(*type, busyType)) range.BusyType = busyType;
}

void TwBusyRangesLayer::OccurrenceAdded(TwObject*, const binding::UString& uid, const TwPropertyValueList& values) {
    std::lock_guard guard(lock_);
    TwBusyRange span;
    span.Uid = uid;
    Fill(span, values);
    spans_.push_back(span);
    NotifyLocked();
}

void TwBusyRangesLayer::OccurrenceRemoved(TwObject*, const binding::UString& uid) {
    std::lock_guard guard(lock_);
    // Searches from the back, so of several spans with one uid the latest to arrive is taken.
    auto at = std::find_if(spans_.rbegin(), spans_.rend(), [&](const TwBusyRange& s) { return s.Uid == uid; });
    if (at == spans_.rend()) return;
    // The base of a reverse iterator points one past its element, so it is advanced once to erase
    // the span that was found.
    spans_.erase(std::next(at).base());
    NotifyLocked();
}

void TwBusyRangesLayer::OccurrenceChanged(TwObject*, const binding::UString& uid, const TwPropertyValueList& changed) {
    std::lock_guard guard(lock_);
    auto at = std::find_if(spans_.rbegin(), spans_.rend(), [&](const TwBusyRange& s) { return s.Uid == uid; });
    if (at == spans_.rend()) return;
    Fill(*at, changed);
    NotifyLocked();
}

std::vector<TwBusyRangesLayer::Stretch> TwBusyRangesLayer::Merge(const std::vector<TwBusyRange>& spans) {
    std::vector<const TwBusyRange*> order;
    order.reserve(spans.size());
    for (const TwBusyRange& s : spans) {
        if (s.BusyType != TwBusyType::kFree) order.push_back(&s);
    }
    std::stable_sort(order.begin(), order.end(), [](const TwBusyRange* a, const TwBusyRange* b) {
        // Grouping by type before start lets the sweep below compare a span with the last stretch
        // only. Sorted by start alone, another type in between would split a stretch.
        if (a->BusyType != b->BusyType) return a->BusyType < b->BusyType;
        return TwBusyRange::SortsBefore(*a, *b);
    });
    std::vector<Stretch> picture;
    for (const TwBusyRange* s : order) {
        if (!picture.empty()) {
            Stretch& last = picture.back();
            // Sorted by start, so a span meets the stretch when it starts by its end.
            if (last.range.BusyType == s->BusyType && s->StartDate <= last.range.EndDate) {
                // Take 9-11, 10-12 and 11-11:30 of one type: the second widens the stretch to 9-12
                // and makes parts 2, the third lies inside and changes neither.
                if (s->EndDate > last.range.EndDate) {
                    last.range.EndDate = s->EndDate;
                    ++last.parts;
                }
                continue;
            }
        }
        Stretch next;
        next.range.Uid = s->Uid;
        next.range.StartDate = s->StartDate;
        next.range.EndDate = s->EndDate;
        next.range.BusyType = s->BusyType;
        picture.push_back(next);
    }
    return picture;
}

void TwBusyRangesLayer::AppendEntry(TwPropertySetUpdateList& list, const TwBusyRange& range, uint16_t type) {
    TwPropertySetUpdate* entry = AppendUpdate(list, range.Uid, type);
    if (entry != nullptr && type != UpdateRemoved) range.GetPropertyValues(entry->Values, &resultNames_);
}

void TwBusyRangesLayer::CollectLocked(TwPropertySetUpdateList& list) {
    std::vector<Stretch> picture = Merge(spans_);
    // The map points into shown_, which must therefore stay untouched until the comparison is
    // done.
    std::unordered_map<binding::UString, const Stretch*, binding::UStringHash> before;
    for (const Stretch& s : shown_) before.emplace(s.range.Uid, &s);
    std::vector<const TwBusyRange*> added;
    std::vector<const TwBusyRange*> changed;
    std::unordered_map<binding::UString, bool, binding::UStringHash> kept;
    for (const Stretch& s : picture) {
        auto old = before.find(s.range.Uid);
        if (old == before.end()) {
            added.push_back(&s.range);
            continue;
        }
        const Stretch& o = *old->second;
        if (SameRange(o.range, s.range)) {
            kept.emplace(s.range.Uid, true);
        } else if (o.parts == s.parts) {
            // With equal parts the stretch counts as the same one moved or resized: 9-11 grown to
            // 9-12 by its own span is sent as a change. If a second span widened it, parts goes
            // from 1 to 2 and it is removed and added again.
            kept.emplace(s.range.Uid, true);
            changed.push_back(&s.range);
        } else {
            added.push_back(&s.range);  // a stretch of other spans: sent anew
        }
    }
    for (const Stretch& o : shown_) {
        // Removals must come first, since a stretch sent anew can have the same uid as the one
        // removed.
        if (kept.find(o.range.Uid) == kept.end()) AppendEntry(list, o.range, UpdateRemoved);
    }
    for (const TwBusyRange* r : added) AppendEntry(list, *r, UpdateAdded);
    for (const TwBusyRange* r : changed) AppendEntry(list, *r, UpdateChanged);
    // Replaced last, as the old stretches are read up to here.
    shown_ = std::move(picture);
}

void TwBusyRangesLayer::NotifyLocked() {
    // Returning early leaves shown_ as it was, so the next collection still includes this change.
    if (!live_ || !HasQueryListener()) return;
    TwPropertySetUpdateList list;
    CollectLocked(list);
    if (list.Count() != 0) Send(list);
}
