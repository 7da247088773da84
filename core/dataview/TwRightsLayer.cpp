/*
 * Keeps the set of uids that satisfy a query, first by a scan and then by the notices of the level
 * below. Run walks a cursor, records the matches in resultUids_ and builds their rows; the notice
 * methods compare that set with an object's new state and send an addition, a change or a removal.
 * Scan and notices hold the same lock_, so a notice from another thread waits for a running scan
 * and then finds what it recorded.
 */
#include "core/dataview/TwRightsLayer.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/dataview/MatchesQueryFilter.h"
#include "core/dataview/TwRequestWorker.h"

namespace {

// Cancellation is asked once per this many matching objects, and once per
// the second count of objects looked at.
constexpr uint32_t kCancelPollMatches = 10;
constexpr uint32_t kCancelPollScanned = 100;

bool HasHandle(const TwPropertyNameList& names, int16_t handle) {
    for (uint16_t i = names.Count(); i > 0; --i) {
        const TwPropertyName* name = names.At(i - 1);
        if (name != nullptr && name->handle == handle) return true;
    }
    return false;
}

}  // namespace

TwRightsLayer::TwRightsLayer(TwContainer* inner, const TwPropertyNameList& requestedNames,
                             const TwPropertySetQuery& query)
    : TwRightsLayer(RegisterLater{}, inner, requestedNames, query) {
    Register();
}

TwRightsLayer::TwRightsLayer(RegisterLater, TwContainer* inner, const TwPropertyNameList& requestedNames,
                             const TwPropertySetQuery& query)
    : inner_(inner), query_(query), requestedNames_(requestedNames) {
    for (uint16_t i = query_.Query.Count(); i > 0; --i) {
        const TwPropertyQuery* term = query_.Query.At(i - 1);
        // Two terms on one property share one entry, so its value is read once per object.
        if (term == nullptr || HasHandle(filterNames_, term->handle)) continue;
        TwPropertyName* name = filterNames_.Append();
        if (name == nullptr) break;
        name->handle = term->handle;
        name->PropertyName = term->PropertyName;
    }
}

void TwRightsLayer::Register() {
    // With a null inner no notice is asked for, which is why the notice methods use inner_
    // untested.
    if (inner_ != nullptr) inner_->AddListener(this);
}

TwRightsLayer::~TwRightsLayer() { Unregister(); }

void TwRightsLayer::Unregister() {
    if (inner_ != nullptr) inner_->RemoveListener(this);
}

void TwRightsLayer::Run(TwPropertySetUpdateList& updates) {
    std::lock_guard guard(lock_);
    RunLocked(updates);
}

void TwRightsLayer::RunLocked(TwPropertySetUpdateList& updates) {
    if (inner_ == nullptr) return;
    std::unique_ptr<TwContainerCursor> cursor = inner_->Query(query_);
    if (!cursor) return;
    // A one-shot answer is one list: its rows are built once the count is
    // known to fit, so a result too large for it costs only the scan that
    // counts it. The cursor's objects stay valid for the whole run.
    const bool live = HasQueryListener();
    std::vector<std::pair<TwObject*, binding::UString>> held;
    uint32_t scanned = 0;
    uint64_t matched = 0;
    while (cursor->HasNext()) {
        TwObject* object = cursor->Next();
        if (object == nullptr) continue;
        TwPropertyValueList values;
        if (filterNames_.Count() > 0) inner_->GetValues(object, filterNames_, values);
        bool cancelled = false;
        if (MatchesQueryFilter(object, values, query_.Query, query_.Type)) {
            binding::UString uid;
            inner_->GetUid(object, uid);
            // Recorded in either mode, so that a later insert notice for the same object does not
            // report it twice.
            resultUids_.insert(uid);
            ++matched;
            if (live) {
                // Comes before the append, so that a full list goes out before the next row needs
                // room.
                SendIfFullLocked(updates);
                AppendAddedLocked(updates, object, uid);
            } else if (matched <= TwPropertySetUpdateList::kMaxCount) {
                held.emplace_back(object, std::move(uid));
            } else if (!held.empty()) {
                // Runs once, at the first match past the limit; matched only grows, so held is not
                // filled again.
                held = {};  // refused anyway: only the count goes on
            }
            // Here scanned is still this object's position from zero: a match at 20 asks, one at
            // 23 does not.
            if (scanned % kCancelPollMatches == 0) cancelled = IsCurrentRequestCancelled();
        }
        if (!cancelled && scanned++ % kCancelPollScanned == 0) cancelled = IsCurrentRequestCancelled();
        // An unfinished result is never reported.
        if (cancelled) return;
    }
    for (size_t i = 0; i < held.size(); ++i) {
        if (i % kCancelPollScanned == 0 && i > 0 && IsCurrentRequestCancelled()) return;
        AppendAddedLocked(updates, held[i].first, held[i].second);
    }
    // For a one-shot result past the limit no row was appended, and matched alone tells that from
    // an empty result.
    FinishFirstResultLocked(updates, matched);
}

void TwRightsLayer::AppendAddedLocked(TwPropertySetUpdateList& list, TwObject* object, const binding::UString& uid) {
    TwPropertySetUpdate* entry = AppendUpdate(list, uid, UpdateAdded);
    if (entry != nullptr) inner_->GetValues(object, requestedNames_, entry->Values);
}

void TwRightsLayer::ObjectInserted(TwObject* object) {
    std::lock_guard guard(lock_);
    binding::UString uid;
    if (!inner_->GetUid(object, uid)) return;
    // Reported by a Run that saw it already.
    if (resultUids_.count(uid) != 0) return;
    // Without terms no value is tested, so none is read.
    TwPropertyValueList values;
    if (filterNames_.Count() > 0) inner_->GetValues(object, filterNames_, values);
    if (!MatchesQueryFilter(object, values, query_.Query, query_.Type)) return;
    // Recorded even when nobody listens, since later changes and removals are judged against this
    // set.
    resultUids_.insert(uid);
    if (!HasQueryListener()) return;
    TwPropertySetUpdateList list;
    AppendAddedLocked(list, object, uid);
    Send(list);
}

// Membership before and after the change decides the report: entering gives an addition with all
// requested values, leaving a removal, staying the changed values; an object that stays outside
// gives nothing.
void TwRightsLayer::ObjectChanged(TwObject* object, const TwPropertyValueList&, const TwPropertyValueList& changed) {
    std::lock_guard guard(lock_);
    binding::UString uid;
    if (!inner_->GetUid(object, uid)) return;
    const bool was = resultUids_.count(uid) != 0;
    bool now = false;
    if (was) {
        // Only what changed is tested: in all-terms mode the untouched
        // filter properties still hold.
        now = MatchesQueryFilter(object, changed, query_.Query, query_.Type);
    } else {
        bool touchesFilter = false;
        for (uint16_t i = changed.Count(); i > 0 && !touchesFilter; --i) {
            const TwPropertyValue* value = changed.At(i - 1);
            touchesFilter = value != nullptr && HasHandle(filterNames_, value->handle);
        }
        if (touchesFilter) {
            TwPropertyValueList values;
            // Reads every filter property, not just the changed ones: with terms on A and B and a
            // change of B alone, A's value must come from the level.
            inner_->GetValues(object, filterNames_, values);
            now = MatchesQueryFilter(object, values, query_.Query, query_.Type);
        }
    }

    if (!was && now) {
        resultUids_.insert(uid);
        if (!HasQueryListener()) return;
        TwPropertySetUpdateList list;
        AppendAddedLocked(list, object, uid);
        Send(list);
    } else if (was && !now) {
        resultUids_.erase(uid);
        SendOne(uid, UpdateRemoved);
    } else if (was && now) {
        TwPropertyValueList delivered;
        if (requestedNames_.Count() == 0) {
            delivered = changed;
        } else {
            // Walks backwards, so the order turns round: changes A, B, C with A and C requested
            // deliver C, A.
            for (uint16_t v = changed.Count(); v > 0; --v) {
                const TwPropertyValue* value = changed.At(v - 1);
                if (value == nullptr) continue;
                for (uint16_t n = requestedNames_.Count(); n > 0; --n) {
                    const TwPropertyName* name = requestedNames_.At(n - 1);
                    if (name != nullptr && name->handle == value->handle) delivered.Append(*value);
                }
            }
        }
        // A change to properties nobody requested leaves the object in the result and sends
        // nothing.
        if (delivered.Count() > 0) SendOne(uid, UpdateChanged, &delivered);
    }
}

void TwRightsLayer::ObjectRemoved(TwObject* object) {
    std::lock_guard guard(lock_);
    binding::UString uid;
    if (!inner_->GetUid(object, uid)) return;
    // The set alone decides, without testing the filter: an object never recorded was never
    // reported, so its removal is not either.
    if (resultUids_.erase(uid) == 0) return;
    SendOne(uid, UpdateRemoved);
}

// Holds lock_ from the clearing to the end of the new scan, so no notice from another thread meets
// the half-filled set.
void TwRightsLayer::Rebuild() {
    std::lock_guard guard(lock_);
    resultUids_.clear();
    // Sent ahead of the scan, whose additions would otherwise precede the reset; the uid is empty
    // because the reset concerns the whole result.
    SendOne(binding::UString(), UpdateReset);
    TwPropertySetUpdateList updates;
    RunLocked(updates);
}
