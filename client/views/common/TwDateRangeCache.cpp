/*
 * Keeps the items of one container loaded for a set of dates, with one filtered query view for
 * each run of nearby dates, and passes the views' notices to a single listener. Reload clears the
 * old views, builds all the new ones and only then refreshes them, since the handling of a notice
 * depends on how many ranges exist. With two or more ranges an item can be held by several views
 * at once, so entries record which copy the listener knows, and it is told of one copy per key at
 * a time. The listener may clear the cache from inside a notice; a generation counter lets the
 * code on the stack notice this and stop.
 */
#include "client/views/common/TwDateRangeCache.h"

#include <algorithm>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

#include "client/frame/TwFrame.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwValueHolder.h"
#include "platform/tools/diagnostics.h"
#include "core/values/ItemPropertyNames.h"

namespace {

constexpr char kComponent[] = "tw517tx";
constexpr const char16_t* kEndDateName = item_names::kEndDate;
constexpr const char16_t* kStartDateName = item_names::kStartDate;
// "ends after the start of the first day" and "starts before the end of the
// last day": greater than, and not greater than or equal.
constexpr uint16_t kEndsAfter = TwMatchOp::kGreater;
constexpr uint16_t kStartsBefore = TwMatchOp::kNot | TwMatchOp::kGreaterOrEqual;

// A closing view may fail to release its server query: the view is let go
// all the same, and the failure is told.
void CloseView(TwDateRangeDataView& view) {
    try {
        view.Close();
    } catch (const std::exception& e) {
        tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                        std::string("a date range's query could not be released: ") + e.what());
    }
}

}  // namespace

TwDateRangeCache::TwDateRangeCache(DataViewRef dataView, const UString& containerName, const UString& containerUid,
                                   TwObjectClass* itemClass, const char16_t* const* propertyNames, TwFrame* frame,
                                   TwDataViewListener* listener)
    : dataView_(std::move(dataView)),
      containerName_(containerName),
      containerUid_(containerUid),
      itemClass_(itemClass),
      allProperties_(propertyNames == nullptr),
      frame_(frame),
      listener_(listener) {
    // The name list ends at a null pointer. A null list means all properties, and propertyNames_
    // then stays empty and unused.
    for (const char16_t* const* name = propertyNames; name != nullptr && *name != nullptr; ++name) {
        propertyNames_.Append()->PropertyName = UString(*name);
    }
}

TwDateRangeCache::~TwDateRangeCache() {
    CloseRanges();
    entries_.clear();
    retired_.clear();
}

// Returns true when a reload took place. Only coverage and the two outer dates are compared: with
// one range from the 1st to the 5th loaded, asking for the 1st and the 5th alone changes nothing.
// An empty set leaves the loaded ranges as they are.
bool TwDateRangeCache::SetDates(std::span<const tools::Date> dates) {
    if (dates.empty()) return false;
    if (AllDatesLoaded(dates) && FirstLoadedDate() == dates.front() && LastLoadedDate() == dates.back()) {
        return false;
    }
    Reload(dates);
    return true;
}

void TwDateRangeCache::Reload(std::span<const tools::Date> dates) {
    if (dates.empty()) return;
    Clear();
    BuildRanges(dates);
    RefreshAll();
}

void TwDateRangeCache::Clear() {
    // The listener hears of the reset while the views and entries still exist, so it can let go of
    // its item pointers before they are released.
    if (listener_ != nullptr) listener_->DataViewChanged(nullptr, nullptr, TwClientDataView::kResetting);
    // Makes each Tell still waiting on the stack return false, so its caller stops using ranges
    // and entries that are gone.
    ++generation_;
    CloseRanges();
    entries_.clear();
    reannounce_ = false;
}

void TwDateRangeCache::RefreshAll() {
    const uint64_t generation = generation_;
    // Counts down and compares the generation before each step, because a refresh can lead to a
    // notice in which the listener reloads the cache; the newer load then does its own refreshing.
    for (size_t i = ranges_.size(); i > 0 && generation == generation_; --i) {
        // Held: a listener told of the release may clear the cache.
        const binding::Reference<TwDateRangeDataView> view = ranges_[i - 1].view;
        view->Refresh(false);
    }
}

// True when a range covers the date, both ends included, whether or not its query has completed.
// Dates inside a bridged gap count as loaded too.
bool TwDateRangeCache::IsDateLoaded(tools::Date date) const {
    for (const Range& range : ranges_) {
        if (range.view->StartDate <= date && date <= range.view->EndDate) return true;
    }
    return false;
}

bool TwDateRangeCache::AllDatesLoaded(std::span<const tools::Date> dates) const {
    for (tools::Date date : dates) {
        if (!IsDateLoaded(date)) return false;
    }
    return true;
}

// The ranges are compared rather than assumed to be in order. Without ranges the result is the
// marker kNoFirstDate, not a real date.
tools::Date TwDateRangeCache::FirstLoadedDate() const {
    if (ranges_.empty()) return tools::Date(kNoFirstDate);
    tools::Date first = ranges_.front().view->StartDate;
    for (const Range& range : ranges_) first = std::min(first, range.view->StartDate);
    return first;
}

tools::Date TwDateRangeCache::LastLoadedDate() const {
    if (ranges_.empty()) return tools::Date(kNoLastDate);
    tools::Date last = ranges_.front().view->EndDate;
    for (const Range& range : ranges_) last = std::max(last, range.view->EndDate);
    return last;
}

// Looks for the object itself, not for an equal key, since copies of one item in different ranges
// share the key. The index is written only on a hit.
TwDateRangeDataView* TwDateRangeCache::FindHolder(const TwObject* item, uint16_t& index) const {
    if (item == nullptr) return nullptr;
    for (size_t r = ranges_.size(); r > 0; --r) {
        TwDateRangeDataView* view = ranges_[r - 1].view.get();
        for (uint16_t i = view->GetItemCount(); i > 0; --i) {
            if (view->GetItem(static_cast<uint16_t>(i - 1)) == item) {
                index = static_cast<uint16_t>(i - 1);
                return view;
            }
        }
    }
    return nullptr;
}

binding::UString TwDateRangeCache::GetItemKey(const TwObject* item) const {
    uint16_t index = 0;
    const TwDateRangeDataView* view = FindHolder(item, index);
    return view != nullptr ? view->GetKey(index) : UString();
}

// False for an item without an entry. Entries are made only while there are two or more ranges, so
// with a single range this is false even for items the listener was told of.
bool TwDateRangeCache::IsAnnounced(const TwObject* item) const {
    for (size_t i = entries_.size(); i > 0; --i) {
        if (entries_[i - 1].item == item) return entries_[i - 1].announced;
    }
    return false;
}

void TwDateRangeCache::DataViewFull(TwClientDataView* view) {
    if (listener_ != nullptr) listener_->DataViewFull(view);
}

void TwDateRangeCache::DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    struct Depth {
        TwDateRangeCache& cache;
        explicit Depth(TwDateRangeCache& c) : cache(c) { ++cache.depth_; }
        ~Depth() {
            // Views closed during a notice are released when the outermost notice ends, because a
            // nested one may still have a view's own method below it on the stack.
            if (--cache.depth_ == 0) cache.retired_.clear();
        }
    } depth(*this);

    Range* range = FindRange(view);
    if (kind == TwClientDataView::kResetting) {
        if (range != nullptr) range->completed = false;
    } else {
        // Any other notice ends a run of resets, so the next reset is told to the listener again.
        lastWasReset_ = false;
    }
    if (kind == TwClientDataView::kLoaded && range != nullptr) range->completed = true;

    // A single range cannot hold two copies of an item, so its notices go through unchanged and no
    // entries are kept.
    if (ranges_.size() < 2) {
        (void)Tell(view, item, kind);
        return;
    }
    if (range == nullptr) return;  // a view this cache no longer holds
    auto* rangeView = range->view.get();
    // After a reset the listener holds nothing, so the copies left in the other ranges are
    // announced before the first notice that follows. False means that the pass was cut short, and
    // view and item may then be gone.
    if (kind != TwClientDataView::kResetting && reannounce_ && !AnnounceRemaining()) return;

    switch (kind) {
        case TwClientDataView::kInserted: {
            UString key;
            for (uint16_t i = rangeView->GetItemCount(); i > 0; --i) {
                if (rangeView->GetItem(static_cast<uint16_t>(i - 1)) == item) {
                    key = rangeView->GetKey(static_cast<uint16_t>(i - 1));
                    break;
                }
            }
            // The newest copy takes over. If an event lies in ranges A and B and A's copy is
            // announced, B's insertion first tells the removal of A's copy and then the insertion
            // of B's. The listener thus never sees both.
            if (!PassToOtherCopies(item, key, TwClientDataView::kRemoving)) return;
            entries_.push_back(Entry{item, rangeView, key, true});
            (void)Tell(view, item, kind);
            break;
        }
        case TwClientDataView::kChanged:
            // A change to a copy the listener does not know stays silent.
            if (IsAnnounced(item)) (void)Tell(view, item, kind);
            break;
        case TwClientDataView::kRemoving: {
            const Entry* entry = FindEntry(item);
            if (entry == nullptr) break;
            // The flag and the key are copied out, since RemoveEntry erases the entry the pointer
            // refers to.
            const bool announced = entry->announced;
            const UString key = entry->key;
            RemoveEntry(item);
            // When the announced copy goes, a copy in another range takes its place, so an event
            // lying in both A and B stays known after B drops it. If the removed copy was silent,
            // nothing is told.
            if (announced && Tell(view, item, kind)) (void)PassToOtherCopies(item, key, TwClientDataView::kInserted);
            break;
        }
        case TwClientDataView::kResetting: {
            std::erase_if(entries_, [rangeView](const Entry& e) { return e.view == rangeView; });
            const bool first = !lastWasReset_;
            lastWasReset_ = true;
            // Several ranges resetting in a row reach the listener as one reset. The first marks
            // the surviving entries as unannounced, because the listener drops them as well; later
            // ones only erase their own view's entries.
            if (first) {
                for (Entry& entry : entries_) entry.announced = false;
                reannounce_ = true;
                (void)Tell(view, nullptr, kind);
            }
            break;
        }
        case TwClientDataView::kLoaded: {
            bool all = true;
            // The listener hears of the load once the last range is done: with three ranges, the
            // first two completions stay silent.
            for (const Range& r : ranges_) all = all && r.completed;
            if (all) (void)Tell(view, nullptr, kind);
            break;
        }
        default:
            break;  // a change about to happen: the changed notice follows
    }
}

// Expects ascending dates; repeated ones do no harm.
void TwDateRangeCache::BuildRanges(std::span<const tools::Date> dates) {
    if (dates.empty()) return;
    tools::Date rangeStart = dates.front();
    tools::Date previous = dates.front();
    for (tools::Date date : dates) {
        // Day numbers, not YYYYMMDD differences, which jump at month ends.
        const int32_t apart = date - previous;
        // A small gap is bridged rather than given a query of its own. If MaxGapDays were 3, the
        // 1st and the 6th (5 apart, 5 - 2 = 3) would share a range, while the 1st and the 7th (6 -
        // 2 = 4) would be split.
        if (apart > 1 && apart - 2 > int32_t{MaxGapDays}) {
            AddRange(rangeStart, previous);
            rangeStart = date;
        }
        previous = date;
    }
    AddRange(rangeStart, previous);
}

void TwDateRangeCache::AddRange(tools::Date start, tools::Date end) {
    binding::Reference<TwDateRangeDataView> view =
        allProperties_
            ? tools::Make<TwDateRangeDataView>(dataView_, containerName_, containerUid_, itemClass_)
            : tools::Make<TwDateRangeDataView>(dataView_, containerName_, containerUid_, itemClass_, propertyNames_);
    // Listed before the listener and the frame are connected, so that FindRange knows the view if
    // a notice comes early.
    ranges_.push_back(Range{view, false});
    view->SetListener(this);
    if (frame_ != nullptr) frame_->ConnectDataView(*view, false);
    view->StartDate = start;
    view->EndDate = end;
    // Together the two filters select what overlaps the range, including events that begin before
    // it or end after it. For the 3rd to the 5th, an event ending at 00:00 on the 3rd is left out,
    // and so is one starting at 00:00 on the 6th.
    TwValueHolder after;
    InsertDateTime(after, tools::DateTime(start, tools::Time(0)));
    view->AddFilter(UString(kEndDateName), kEndsAfter, after);
    TwValueHolder before;
    InsertDateTime(before, tools::DateTime(end, tools::Time(24, 0)));
    view->AddFilter(UString(kStartDateName), kStartsBefore, before);
}

void TwDateRangeCache::CloseRanges() {
    while (!ranges_.empty()) {
        // The view leaves the list before it is closed, so lookups made during the close no longer
        // find it.
        binding::Reference<TwDateRangeDataView> view = std::move(ranges_.back().view);
        ranges_.pop_back();
        CloseView(*view);
        // A view whose notice is running now goes once the notice returns.
        if (depth_ > 0) retired_.push_back(std::move(view));
    }
}

TwDateRangeCache::Range* TwDateRangeCache::FindRange(const TwClientDataView* view) {
    for (Range& range : ranges_) {
        if (range.view.get() == view) return &range;
    }
    return nullptr;
}

// Returns false when the listener cleared or reloaded the cache during the call. The caller must
// then return without touching ranges, entries or views it looked up before.
bool TwDateRangeCache::Tell(TwClientDataView* view, TwObject* item, uint32_t kind) {
    const uint64_t generation = generation_;
    if (listener_ != nullptr) listener_->DataViewChanged(view, item, kind);
    return generation == generation_;
}

// For kRemoving, withdraws the announced copies of the key in the other ranges; for kInserted,
// announces one silent copy, searching from the last range, and stops there. Returns false when
// the cache was cleared meanwhile.
bool TwDateRangeCache::PassToOtherCopies(const TwObject* item, const UString& key, uint32_t kind) {
    if (ranges_.size() < 2) return true;
    uint16_t index = 0;
    const TwDateRangeDataView* holder = FindHolder(item, index);
    for (size_t r = ranges_.size(); r > 0; --r) {
        if (r - 1 >= ranges_.size()) return false;
        TwDateRangeDataView* other = ranges_[r - 1].view.get();
        if (other == holder) continue;
        TwObject* copy = other->FindItem(key);
        if (copy == nullptr) continue;
        Entry* entry = FindEntry(copy);
        if (kind == TwClientDataView::kRemoving) {
            if (entry == nullptr || !entry->announced) continue;
            // Set before Tell, because the listener may change the entries and leave this pointer
            // dangling.
            entry->announced = false;
            if (!Tell(other, copy, kind)) return false;
        } else {
            if (entry == nullptr || entry->announced) continue;
            entry->announced = true;
            return Tell(other, copy, kind);
        }
    }
    return true;
}

bool TwDateRangeCache::AnnounceRemaining() {
    // Cleared first, so that a notice arriving while the listener is being told does not start the
    // pass again.
    reannounce_ = false;
    std::unordered_set<UString, binding::UStringHash> known;
    for (const Entry& entry : entries_) {
        if (entry.announced) known.insert(entry.key);
    }
    // The copy inserted last of each key.
    for (size_t i = entries_.size(); i > 0; --i) {
        if (i > entries_.size()) return false;
        Entry& entry = entries_[i - 1];
        // Walking from the back lets the latest copy win: with entries A:k1, A:k2, B:k1, the
        // copies B:k1 and A:k2 are announced and A:k1 stays silent.
        if (entry.announced || !known.insert(entry.key).second) continue;
        entry.announced = true;
        if (!Tell(entry.view, entry.item, TwClientDataView::kInserted)) return false;
    }
    return true;
}

// The pointer is good only until entries_ next grows or loses an entry, so it must not be kept
// across a Tell.
TwDateRangeCache::Entry* TwDateRangeCache::FindEntry(const TwObject* item) {
    for (size_t i = entries_.size(); i > 0; --i) {
        if (entries_[i - 1].item == item) return &entries_[i - 1];
    }
    return nullptr;
}

void TwDateRangeCache::RemoveEntry(const TwObject* item) {
    for (size_t i = entries_.size(); i > 0; --i) {
        if (entries_[i - 1].item == item) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i - 1));
            return;
        }
    }
}
