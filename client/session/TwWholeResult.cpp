/*
 * Reads a query's first result to its end inside the constructor, then serves it from memory. The
 * listener puts each delivered list into an inbox shared with the loading thread, which takes the
 * lists out and applies their entries in order until the completion entry. The query is released
 * whether the load succeeds or throws, and only after success are the places of removed items
 * closed up. Items, their Uids and the map from Uid to position are kept in step; whatever moves
 * items must rebuild the map.
 */
#include "client/session/TwWholeResult.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>

#include "core/remote/XQueryListener.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwObjectClass.h"
#include "core/values/TwPropertyDescriptor.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exception_text.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

using binding::UString;

namespace {

constexpr const char* kComponent = "TwWholeResult";

// Shared by all loads and read before each wait, so a change takes effect from a running load's
// next wait.
std::atomic<int64_t> silenceLimitMs{60000};

}  // namespace

// The lists of the live query, from the thread that delivers them to the
// one that loads. mutex_ guards every member.
class TwWholeResult::Inbox {
public:
    void Put(const TwPropertySetUpdateList& records) {
        {
            std::lock_guard lock(mutex_);
            if (closed_) return;
            lists_.push_back(records);
        }
        wake_.notify_one();
    }
    // Every list waiting, after waiting up to limit for one; empty when
    // none came in that time.
    std::deque<TwPropertySetUpdateList> Take(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // The predicate lets a list queued before the wait through at once and ignores spurious
        // wakes.
        wake_.wait_for(lock, limit, [this] { return !lists_.empty(); });
        std::deque<TwPropertySetUpdateList> out;
        // Swapping empties the inbox in one step, so the lists are turned into items without the
        // lock and deliveries are not held up meanwhile.
        out.swap(lists_);
        return out;
    }
    // Later lists are dropped: the query is being released.
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        lists_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<TwPropertySetUpdateList> lists_;
    bool closed_ = false;
};

// The query's listener: it may outlive the load (a server still holds it
// until the release arrives), so it holds only the inbox.
class TwWholeResult::Listener final : public binding::RemoteObject, public XQueryListener {
public:
    explicit Listener(std::shared_ptr<Inbox> inbox) : inbox_(std::move(inbox)) {}

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override {
        if (key == GetRikXQueryListener()) {
            out.Set(static_cast<XQueryListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    // Runs on the delivering thread, so it touches only the inbox and never the items.
    void updateQuery(const TwPropertySetUpdateList& changes) override { inbox_->Put(changes); }
    // Nothing is passed on here: a load whose server goes away ends when the silence limit runs
    // out.
    void disposing(const binding::EventObject&) override {}

private:
    ~Listener() override = default;

    const std::shared_ptr<Inbox> inbox_;
};

void TwWholeResult::SetSilenceLimit(std::chrono::milliseconds limit) { silenceLimitMs.store(limit.count()); }

std::chrono::milliseconds TwWholeResult::GetSilenceLimit() { return std::chrono::milliseconds(silenceLimitMs.load()); }

TwWholeResult::TwWholeResult(const binding::Reference<XRemoteScheduleDataView>& dataView, const UString& path,
                             const UString& uid, const TwPropertySetQuery& filter, const TwPropertyNameList& names,
                             TwObjectClass* itemClass)
    : itemClass_(itemClass) {
    // Without a view or a class the result simply stays empty; nothing is thrown.
    if (!dataView || itemClass_ == nullptr) return;
    const auto inbox = std::make_shared<Inbox>();
    const binding::Reference<Listener> listener = tools::Make<Listener>(inbox);
    const int32_t handle =
        dataView->createQuery(path, uid, filter, names, binding::Reference<XQueryListener>(listener.get()));
    if (handle == -1) throw binding::RbSystemException(UString(u"the server opened no query for the calendar"));

    // The query goes on every way out; a failed release costs nothing
    // read, so it is only noted.
    const auto release = [&] {
        // Closing comes first, so lists delivered while the release is under way are dropped
        // instead of piling up.
        inbox->Close();
        try {
            dataView->coreReleaseQuery(handle);
        } catch (const binding::Exception& e) {
            tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                            "releasing a query read whole failed: " + binding::ReasonText(e));
        }
    };
    try {
        bool complete = false;
        while (!complete) {
            // The limit bounds each wait, not the whole load: at 60000 ms, a server sending a list
            // every 50 s can go on for as long as it needs.
            const std::chrono::milliseconds limit = GetSilenceLimit();
            std::deque<TwPropertySetUpdateList> lists = inbox->Take(limit);
            if (lists.empty()) {
                // Whole seconds are named as such: 60000 gives "60 s", 1500 gives "1500 ms".
                const std::string span = limit.count() % 1000 == 0 ? std::to_string(limit.count() / 1000) + " s"
                                                                   : std::to_string(limit.count()) + " ms";
                throw binding::RbSystemException(binding::Wide("the server sent no more of the result for " + span +
                                                               ", after " + std::to_string(GetCount()) + " items"));
            }
            while (!lists.empty() && !complete) {
                TwPropertySetUpdateList& list = lists.front();
                // Stops at the completion entry; entries after it, in this list or in later ones,
                // are not applied.
                for (uint16_t i = 0; i < list.Count() && !complete; ++i) complete = Apply(*list.At(i));
                lists.pop_front();  // each list goes once its items are made
            }
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the query has to be
        // released here.
        release();
        throw;
    }
    release();
    Compact();
}

TwWholeResult::~TwWholeResult() = default;

bool TwWholeResult::Apply(TwPropertySetUpdate& record) {
    switch (record.Type) {
        case TwPropertySetUpdate::kInsert: {
            // Places emptied by a removal count too, since the next position is taken from
            // items_.size().
            if (items_.size() >= kMaxCount) {
                throw binding::RbSystemException(binding::Wide(
                    "the result holds more than " + std::to_string(kMaxCount) + " items, the most one cursor holds"));
            }
            ResetPropertyValueHandles(record.Values);
            ResolvePropertyValueHandles(itemClass_, record.Values);
            void* value = nullptr;
            CreateValue(itemClass_, nullptr, &value);
            if (value == nullptr) throw binding::RbSystemException(UString(u"no item could be made for the result"));
            TwObject::Ptr item(itemClass_->ObjectFromValue(value));
            item->SetPropertyValues(record.Values);
            // A Uid sent twice: the later item is the one a lookup finds.
            byUid_[record.Uid] = static_cast<uint32_t>(items_.size());
            items_.push_back(std::move(item));
            keys_.push_back(record.Uid);
            return false;
        }
        case TwPropertySetUpdate::kUpdate: {
            const int32_t index = Find(record.Uid);
            // An update for a Uid that is not held, for example one already removed, is ignored.
            if (index < 0) return false;
            ResetPropertyValueHandles(record.Values);
            ResolvePropertyValueHandles(itemClass_, record.Values);
            items_[static_cast<size_t>(index)]->SetPropertyValues(record.Values);
            return false;
        }
        case TwPropertySetUpdate::kRemove: {
            const auto found = byUid_.find(record.Uid);
            if (found == byUid_.end()) return false;
            // The place is emptied, not erased: erasing index 1 of 3 would shift the item at 2 and
            // make its position in byUid_ wrong.
            items_[found->second].reset();
            byUid_.erase(found);
            return false;
        }
        case TwPropertySetUpdate::kReset:
            // The load does not end here; it goes on until a completion entry follows.
            Clear();
            return false;
        case TwPropertySetUpdate::kEndOfResult:
            return true;
        default:
            return false;
    }
}

void TwWholeResult::Clear() {
    items_.clear();
    keys_.clear();
    byUid_.clear();
}

void TwWholeResult::Compact() {
    // Each map entry points to its own live place, so equal sizes mean no place is empty. A
    // removal or a Uid sent twice makes the map smaller.
    if (byUid_.size() == items_.size()) return;
    // With places 0, 1 and 2 and place 1 empty, item 2 moves to place 1 and kept ends at 2. The
    // order of the items stays.
    size_t kept = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (!items_[i]) continue;
        items_[kept] = std::move(items_[i]);
        keys_[kept] = std::move(keys_[i]);
        ++kept;
    }
    items_.resize(kept);
    keys_.resize(kept);
    byUid_.clear();
    for (size_t i = 0; i < keys_.size(); ++i) byUid_[keys_[i]] = static_cast<uint32_t>(i);
}

int32_t TwWholeResult::Find(const UString& uid) const {
    const auto found = byUid_.find(uid);
    if (found == byUid_.end() || !items_[found->second]) return -1;
    // The cast cannot overflow: kMaxCount keeps positions below 0x7FFFFFFF.
    return static_cast<int32_t>(found->second);
}

// Sorts a list of positions by the key values read beforehand, then moves items and Uids into that
// order together.
void TwWholeResult::Sort(const TwSortInfxList& keys) {
    struct Key {
        uint16_t handle;
        bool ascending;
    };
    std::vector<Key> known;
    for (uint16_t i = 0; i < keys.Count(); ++i) {
        const uint16_t handle = itemClass_->FindProperty(keys.At(i)->PropertyName);
        // Keys the class does not have are skipped; if none remain, the order is left as it is.
        if (handle != kTwNoProperty) known.push_back({handle, keys.At(i)->Ascending != 0});
    }
    if (known.empty() || items_.size() < 2) return;

    // Each item's key values read once, not at every comparison.
    std::vector<std::vector<TwValueHolder>> values(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        values[i].resize(known.size());
        for (size_t k = 0; k < known.size(); ++k) (void)items_[i]->GetPropertyValue(known[k].handle, values[i][k]);
    }
    // -1, 0 or 1; a value that is not set goes before any that is.
    const auto compare = [](const TwValueHolder& a, const TwValueHolder& b) {
        const bool hasA = a.GetType() != nullptr && a.GetValue() != nullptr;
        const bool hasB = b.GetType() != nullptr && b.GetValue() != nullptr;
        // Two unset values tie, so the next key decides between them.
        if (!hasA || !hasB) return hasA == hasB ? 0 : (hasA ? 1 : -1);
        if (a.GetType()->Match(a.GetValue(), TwMatchOp::kGreater, b)) return 1;
        if (a.GetType()->Match(a.GetValue(), TwMatchOp::kGreaterOrEqual | TwMatchOp::kNot, b)) return -1;
        return 0;
    };
    std::vector<uint32_t> order(items_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        for (size_t k = 0; k < known.size(); ++k) {
            const int c = compare(values[x][k], values[y][k]);
            // The first key that differs decides. Descending flips the sign for unset values as
            // well, so they then come last.
            if (c != 0) return known[k].ascending ? c < 0 : c > 0;
        }
        return false;
    });
    std::vector<TwObject::Ptr> items(items_.size());
    std::vector<UString> uids(keys_.size());
    for (size_t i = 0; i < order.size(); ++i) {
        // order[i] is the old position of the item that goes to i: {2, 0, 1} puts the former third
        // item first. Separate vectors keep a move from overwriting an item still to be placed.
        items[i] = std::move(items_[order[i]]);
        uids[i] = std::move(keys_[order[i]]);
    }
    items_ = std::move(items);
    keys_ = std::move(uids);
    byUid_.clear();
    // Positions have changed, so the map is made anew; for a Uid held twice, the item sorted later
    // is now the one found.
    for (size_t i = 0; i < keys_.size(); ++i) byUid_[keys_[i]] = static_cast<uint32_t>(i);
}
