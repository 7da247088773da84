/*
 * Turns a server query into a list of items and tells one listener of each step. A live query's
 * records pass from QueueRecords to the notification thread, which hands them to the GUI thread,
 * where ApplyChanges, ApplyRecords and ApplyRecord change the items; a synchronous query goes
 * straight to ApplyRecords. Requery moves the generation on before it releases the old query, and
 * both QueueRecords and ApplyChanges compare generations, so a late batch is dropped at either
 * end. Items, keys and the lookup by uid change together in AppendItem, EraseItem, Resort and
 * DeleteItems.
 */
#include "client/session/TwClientDataView.h"

#include <algorithm>
#include <string>
#include <utility>

#include "client/session/TwCallbackScope.h"
#include "client/session/TwClientQueryListener.h"
#include "client/session/TwGuiThreadCall.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwPropertyValue.h"
#include "core/values/TwTypeRegistry.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

namespace {

// Names this class in the warning about a full view.
constexpr const char* kComponent = "TwClientDataView";
// Bit 0 of a property description's Flags: the property has no default.
constexpr uint16_t kNoDefault = 0x1;

bool IsPassword(const binding::UString& name) {
    return name.View() == std::u16string_view(TwClientDataView::kPasswordProperty);
}

void DropPasswordNames(TwPropertyNameList& names) {
    // Counts down because a removal shifts the names behind it: those have been looked at already,
    // and the lower indexes still hold.
    for (uint16_t i = names.Count(); i > 0; --i) {
        if (IsPassword(names.At(i - 1)->PropertyName)) names.Remove(i - 1);
    }
}

}  // namespace

// The hand-off of one batch to the GUI thread.
class TwClientDataView::ApplyChangesCall final : public TwGuiThreadCall {
public:
    // Copies nothing: RunNotifications keeps both the view (its hold) and the records (its batch)
    // until CallOnGuiThread has returned.
    ApplyChangesCall(TwClientDataView& view, uint32_t generation, const TwPropertySetUpdateList& records)
        : view_(view), generation_(generation), records_(records) {}
    void Run() override { view_.ApplyChanges(generation_, records_); }

private:
    TwClientDataView& view_;
    const uint32_t generation_;
    const TwPropertySetUpdateList& records_;
};

// One telling of the listener: notes it as under way while the listener is
// told, with the view's listener lock let go.
class TwClientDataView::Telling {
public:
    // Reads the listener and enters the telling under one lock. SetListener therefore either finds
    // the entry and waits, or has already put the new listener in place for this telling to read.
    explicit Telling(TwClientDataView& view) : view_(view) {
        std::lock_guard lock(view_.listenerMutex_);
        listener_ = view_.listener_;
        if (listener_ != nullptr) view_.tellings_.push_back({std::this_thread::get_id(), listener_});
    }
    ~Telling() {
        if (listener_ == nullptr) return;
        std::lock_guard lock(view_.listenerMutex_);
        auto& tellings = view_.tellings_;
        const auto self = std::this_thread::get_id();
        // The latest of this thread's: tellings on one thread nest.
        for (size_t i = tellings.size(); i > 0; --i) {
            if (tellings[i - 1].thread == self) {
                tellings.erase(tellings.begin() + static_cast<std::ptrdiff_t>(i - 1));
                break;
            }
        }
        // Wakes all waiters, since several threads may be in SetListener, each waiting for a
        // different listener's tellings.
        view_.tellingEnded_.notify_all();
    }
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;

    // Null when no listener is set.
    TwDataViewListener* Listener() const { return listener_; }

private:
    TwClientDataView& view_;
    TwDataViewListener* listener_ = nullptr;
};

// BuildItemClass runs after Init because it needs the server view, the path and the names without
// the password. The self-reference is taken last: an exception from reflectType leaves the
// constructor before there is one to give back.
TwClientDataView::TwClientDataView(DataViewRef dataView, const UString& path, const UString& uid,
                                   const TwPropertySetQuery& baseFilter, const TwPropertyNameList& names)
    : names_(names) {
    baseFilter_.Type = baseFilter.Type;
    baseFilter_.Query = baseFilter.Query;
    Init(std::move(dataView), path, uid);
    BuildItemClass();
    acquire();
    ownReference_ = true;
}

TwClientDataView::TwClientDataView(DataViewRef dataView, const UString& path, const UString& uid,
                                   TwObjectClass* itemClass, const TwPropertyNameList& names)
    : itemClass_(itemClass), names_(names) {
    Init(std::move(dataView), path, uid);
    acquire();
    ownReference_ = true;
}

TwClientDataView::TwClientDataView(DataViewRef dataView, const UString& path, const UString& uid,
                                   TwObjectClass* itemClass, const char16_t* const* names)
    : itemClass_(itemClass) {
    // Stops at the null that ends the array; a null array leaves the list of names empty.
    for (const char16_t* const* name = names; name != nullptr && *name != nullptr; ++name) {
        names_.Append()->PropertyName = UString(*name);
    }
    Init(std::move(dataView), path, uid);
    acquire();
    ownReference_ = true;
}

void TwClientDataView::Init(DataViewRef dataView, const UString& path, const UString& uid) {
    // A user's password hash has no business in a client's copy.
    DropPasswordNames(names_);
    Reset(std::move(dataView), path, uid);
}

TwClientDataView::~TwClientDataView() {
    if (queryListener_) queryListener_->Detach();
    {
        // The wait in RunNotifications tests signalled_ alone, so stop_ without it would leave the
        // thread asleep and the join below waiting forever.
        std::lock_guard lock(mutex_);
        stop_ = true;
        signalled_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            // The notification thread let go of the last reference: it
            // returns without touching the view again.
            gone_->store(true);
            // A thread cannot join itself. The flag set above is shared with the thread, which can
            // still read it when the view's memory is gone.
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    DeleteItems();
}

// Forgets the query handle without releasing it on the server, which is why no query may be open
// here. Items are left as they are.
void TwClientDataView::Reset(DataViewRef dataView, const UString& path, const UString& uid) {
    if (queryListener_) {
        queryListener_->Detach();
        queryListener_.Clear();
    }
    dataView_ = std::move(dataView);
    path_ = path;
    uid_ = uid;
    queryHandle_ = -1;
    SetListener(nullptr);
    closing_ = false;
    stale_ = false;
    frameFilterVariant_ = 0;
    status_ = 0;
}

// Walks the names from the last to the first so that unreported ones can be removed on the way. A
// name listed twice adds its property once. Defaults are collected during the walk and set on the
// class's default object at the end, when all properties exist and handles can be resolved.
void TwClientDataView::BuildItemClass() {
    TwPropertyInfxList infos;
    // Without a server view no name is reported: the class stays empty.
    if (dataView_) dataView_->reflectType(path_, uid_, infos);
    ownedClass_ = std::make_unique<TwGenericObjectClass>();
    itemClass_ = ownedClass_.get();
    TwPropertyValueList defaults;
    for (uint16_t n = names_.Count(); n > 0; --n) {
        const UString name = names_.At(n - 1)->PropertyName;
        if (ownedClass_->FindProperty(name) != kAppend) continue;
        const TwPropertyInfx* info = nullptr;
        for (uint16_t i = infos.Count(); i > 0 && info == nullptr; --i) {
            if (infos.At(i - 1)->PropertyName == name) info = infos.At(i - 1);
        }
        if (info == nullptr) {
            names_.Remove(n - 1);
            continue;
        }
        if (TwNamedObject* type = GetTypeByName(info->Type)) ownedClass_->AddProperty(name, type);
        // Tests bit 0 only: Flags 0x1 skips the default, while Flags 0x2 or 0 takes it from the
        // description.
        if ((info->Flags & kNoDefault) == 0) AppendPropertyValue(defaults, name, info->Default);
    }
    ResolvePropertyValueHandles(itemClass_, defaults);
    itemClass_->GetDefaultObject()->SetPropertyValues(defaults);
    serverDefaults_.assign(itemClass_->GetPropertyCount(), false);
    for (uint16_t i = 0; i < defaults.Count(); ++i) {
        const int32_t handle = defaults.At(i)->handle;
        // The range check keeps a default whose handle was not resolved to a property of the class
        // from indexing outside the vector.
        if (handle >= 0 && static_cast<size_t>(handle) < serverDefaults_.size()) serverDefaults_[handle] = true;
    }
}

void TwClientDataView::AddFilter(const UString& name, uint16_t op, const TwValueHolder& value) {
    TwPropertyQuery* term = baseFilter_.Query.Append();
    if (term == nullptr) return;
    term->PropertyName = name;
    term->Operator = op;
    term->Value.Assign(value);
}

// The variant is stored even when the terms are equal and nothing is refreshed. With no live query
// open, new terms wait for the next Requery.
void TwClientDataView::SetFrameFilter(const TwPropertyQueryList& terms, uint8_t variant) {
    frameFilterVariant_ = variant;
    if (terms.Equals(frameFilter_)) return;
    frameFilter_ = terms;
    if (queryHandle_ != -1) Refresh(false);
}

// The stale mark matters when Requery finds no live query to reset: the old items then stay
// readable until the first batch of the new result, when ApplyRecords deletes them.
void TwClientDataView::Refresh(bool synchronous) {
    stale_ = true;
    Requery(synchronous);
}

// The order counts: waiting records are discarded and the generation moved on first, then the old
// query is released and the listener told, and only then is the new query run.
void TwClientDataView::Requery(bool synchronous) {
    binding::Reference<TwClientDataView> dropped;
    uint32_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
        pendingRecords_ = 0;
        dropped = std::move(pendingHold_);  // released outside the lock
        // If generation 3 was current, a batch the notification thread took as 3 now meets 4 in
        // ApplyChanges and is dropped.
        generation = ++generation_;
    }
    dropped.Clear();

    TwPropertySetQuery working;
    working.Type = baseFilter_.Type;
    working.Query = baseFilter_.Query;
    // Frame terms follow the base terms in reverse: base X with frame terms A, B is sent as X, B,
    // A.
    for (uint16_t i = frameFilter_.Count(); i > 0; --i) working.Query.Append(*frameFilter_.At(i - 1));

    // A synchronous query leaves neither handle nor listener, so refreshing after one tells no
    // reset; its items go through the stale mark instead.
    if (queryHandle_ != -1 || queryListener_) {
        ReleaseQuery();
        if (!closing_) {
            // Told while the old items can still be read.
            TwPropertySetUpdate reset;
            reset.Type = kReset;
            // Calls ApplyRecord directly, because ApplyRecords would delete the items of a stale
            // view before the listener hears of the reset.
            ApplyRecord(reset);
            stale_ = false;
        }
    }
    status_ = 0;
    if (!dataView_) {
        // A window without a server view (its login was cancelled, the
        // server could not be reached) reads as an empty container.
        status_ |= kStatusNoContainer;
        return;
    }

    try {
        if (synchronous) {
            TwPropertySetUpdateList result;
            dataView_->query(result, path_, uid_, working, names_);
            ApplyRecords(result);
        } else {
            // Made and tagged before createQuery, so records that arrive while that call is still
            // running already carry the right generation.
            queryListener_ = tools::Make<TwClientQueryListener>(this, generation);
            const int32_t handle = dataView_->createQuery(path_, uid_, working, names_,
                                                          binding::Reference<XQueryListener>(queryListener_.get()));
            // A handle of -1 means no query was opened, so its listener is detached and dropped at
            // once.
            if (handle == -1) {
                queryListener_->Detach();
                queryListener_.Clear();
            }
            queryHandle_ = handle;
        }
    } catch (const binding::ContainerNotExistsException&) {
        // The handle is still -1 when createQuery itself threw; the listener made for it then
        // belongs to no query.
        if (queryListener_ && queryHandle_ == -1) {
            queryListener_->Detach();
            queryListener_.Clear();
        }
        status_ |= kStatusNoContainer;
    } catch (...) {
        if (queryListener_ && queryHandle_ == -1) {
            queryListener_->Detach();
            queryListener_.Clear();
        }
        throw;
    }
}

// Detaches the listener first, so nothing sent during the release is taken. The handle is cleared
// after the server call: if that throws, the query still counts as open and a later call tries
// again.
void TwClientDataView::ReleaseQuery() {
    if (queryListener_) {
        queryListener_->Detach();
        queryListener_.Clear();
    }
    if (queryHandle_ == -1) return;
    const int32_t handle = queryHandle_;
    dataView_->coreReleaseQuery(handle);
    queryHandle_ = -1;
}

// An unknown uid costs one lookup. A known one is searched for from the end, where the item that
// answers for a repeated key is met first.
int32_t TwClientDataView::FindIndex(const UString& uid) const {
    const TwObject* item = FindItem(uid);
    if (item == nullptr) return -1;
    for (size_t i = items_.size(); i > 0; --i) {
        if (items_[i - 1].get() == item) return static_cast<int32_t>(i - 1);
    }
    return -1;
}

TwObject* TwClientDataView::FindItem(const UString& uid) const {
    const auto found = byUid_.find(uid);
    return found == byUid_.end() ? nullptr : found->second.last;
}

// Appending key K twice gives count 2 with the second item as last. The cap on the number of items
// is not checked here but in ApplyRecord, before the item is made.
void TwClientDataView::AppendItem(TwObject::Ptr item, const UString& uid) {
    KeyEntry& entry = byUid_[uid];
    entry.last = item.get();
    ++entry.count;
    items_.push_back(std::move(item));
    keys_.push_back(uid);
}

// The key is copied because its entry in keys_ is about to go. The item pointer is only compared
// afterwards, never followed, as the erase may have destroyed the item.
void TwClientDataView::EraseItem(size_t index) {
    const UString key = keys_[index];
    const TwObject* item = items_[index].get();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
    const auto found = byUid_.find(key);
    if (found == byUid_.end()) return;
    KeyEntry& entry = found->second;
    if (--entry.count == 0) {
        byUid_.erase(found);
        return;
    }
    // With key K at 2 and 5, taking out 2 leaves the item from 5 answering; taking out 5 makes the
    // one at 2 answer.
    if (entry.last != item) return;
    // A key held twice (rare): the last one left in the list answers now.
    for (size_t i = keys_.size(); i > 0; --i) {
        if (keys_[i - 1] == key) {
            entry.last = items_[i - 1].get();
            return;
        }
    }
}

uint16_t TwClientDataView::GetInsertPosition(TwObject*, uint16_t position) const {
    return position == kAppend ? GetItemCount() : position;
}

// Moves the same objects back in, so pointers to items stay good. AppendItem puts each at the end,
// so the order comes out unchanged.
void TwClientDataView::Resort() {
    std::vector<TwObject::Ptr> items = std::move(items_);
    std::vector<UString> keys = std::move(keys_);
    items_.clear();
    keys_.clear();
    byUid_.clear();
    for (size_t i = 0; i < items.size(); ++i) AppendItem(std::move(items[i]), keys[i]);
}

// A second call does nothing once the first got through. If releasing the query throws,
// ownReference_ is still set and Close can be called again.
void TwClientDataView::Close() {
    if (!ownReference_) return;
    // Set before SetListener, which may wait for a telling on another thread: the batch being
    // applied there then stops at its next record.
    closing_ = true;
    SetListener(nullptr);
    binding::Reference<TwClientDataView> dropped;
    {
        std::lock_guard lock(mutex_);
        // From here QueueRecords refuses records, so no new hold on the view can arise after this
        // one is taken.
        closed_ = true;
        pending_.clear();
        pendingRecords_ = 0;
        dropped = std::move(pendingHold_);
    }
    dropped.Clear();  // never the last: the view's own reference is still held
    ReleaseQuery();
    // A hand-off still waiting for the GUI thread keeps the view until that
    // thread runs; the server view (and the server's session behind it)
    // goes now, with the view's own reference.
    const DataViewRef server = std::move(dataView_);
    // Cleared before the release, since no member may be touched after it. The server view is in a
    // local by now and is let go when the function returns.
    ownReference_ = false;
    release();  // the view may be gone now
}

void TwClientDataView::SetListener(TwDataViewListener* listener) {
    std::unique_lock lock(listenerMutex_);
    listener_ = listener;
    // Only tellings of a listener this one replaces are waited for: tellings
    // of the new one may keep starting meanwhile.
    const auto self = std::this_thread::get_id();
    // If another thread is telling L1 and this one sets null, the wait lasts until that entry is
    // erased. A listener that calls this while being told does not wait for itself.
    tellingEnded_.wait(lock, [&] {
        return std::none_of(tellings_.begin(), tellings_.end(), [&](const TellingEntry& telling) {
            return telling.thread != self && telling.listener != listener;
        });
    });
}

TwDataViewListener* TwClientDataView::GetListener() const {
    std::lock_guard lock(listenerMutex_);
    return listener_;
}

// The telling must last as long as the call: its entry is what makes SetListener wait, and so
// keeps the listener from going away while it is used.
void TwClientDataView::DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) {
    const Telling telling(*this);
    if (telling.Listener() == nullptr) return;
    const TwCallbackScope scope;
    telling.Listener()->DataViewChanged(view, item, kind);
}

void TwClientDataView::DataViewFull(TwClientDataView* view) {
    const Telling telling(*this);
    if (telling.Listener() != nullptr) telling.Listener()->DataViewFull(view);
}

bool TwClientDataView::queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) {
    if (key == GetRikXQueryListener()) {
        // Goes through the XQueryListener base, since the view has several bases and the caller
        // needs the pointer of that one.
        out.Set(static_cast<XQueryListener*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// These records carry no generation of their own, so they count as belonging to whichever query is
// current when they arrive.
void TwClientDataView::updateQuery(const TwPropertySetUpdateList& changes) {
    uint32_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        generation = generation_;
    }
    QueueRecords(generation, changes);
}

uint32_t TwClientDataView::GetPendingCount() const {
    std::lock_guard lock(mutex_);
    return pendingRecords_;
}

// The generation is compared and the records stored under one lock, so a Requery on another thread
// comes either before the test or after the storing, where it clears them.
void TwClientDataView::QueueRecords(uint32_t generation, const TwPropertySetUpdateList& records) {
    std::lock_guard lock(mutex_);
    if (generation != generation_ || stop_ || closed_) return;
    if (records.Count() > 0) {
        pending_.push_back(records);
        pendingRecords_ += records.Count();
    }
    // Callers hold a reference (the query listener runs only before Close),
    // so this never revives a view that is going.
    if (!pendingHold_) pendingHold_ = this;
    // The flag outlasts the notification: a thread that is not waiting yet finds it set and does
    // not sleep.
    signalled_ = true;
    wake_.notify_one();
    // Started under the lock, so two callers cannot both start it. It gets its own share of the
    // gone flag, which must outlive the view.
    if (!thread_.joinable()) thread_ = std::thread([this, gone = gone_] { RunNotifications(gone); });
}

// Each pass takes everything that waits, together with the reference that keeps the view alive,
// and applies it without holding mutex_. New records meanwhile gather for the next pass with a
// hold of their own.
void TwClientDataView::RunNotifications(std::shared_ptr<std::atomic<bool>> gone) {
    for (;;) {
        binding::Reference<TwClientDataView> hold;
        std::deque<TwPropertySetUpdateList> batch;
        uint32_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return signalled_; });
            if (stop_) return;
            signalled_ = false;
            hold = std::move(pendingHold_);
            batch.swap(pending_);
            pendingRecords_ = 0;
            // Read under the same lock as the batch, so the number fits the records: Requery
            // clears pending_ whenever it changes the generation.
            generation = generation_;
        }
        if (!hold) continue;  // a refresh discarded what was waiting
        for (const TwPropertySetUpdateList& records : batch) {
            ApplyChangesCall call(*this, generation, records);
            // False once the GUI loop has ended: the records are dropped.
            if (!CallOnGuiThread(call)) break;
        }
        batch.clear();
        hold.Clear();  // may destroy the view, on this thread
        // Uses the thread's own copy of the pointer, because the view may have been destroyed one
        // line above.
        if (gone->load()) return;
    }
}

// The lock is let go before the records are applied, since a listener told on the way may refresh
// the view, which takes mutex_ again.
void TwClientDataView::ApplyChanges(uint32_t generation, const TwPropertySetUpdateList& records) {
    {
        std::lock_guard lock(mutex_);
        if (generation != generation_) return;  // of a query released since
    }
    ApplyRecords(records);
}

void TwClientDataView::ApplyRecords(const TwPropertySetUpdateList& records) {
    if (closing_) return;
    // Deletes the leftovers of the previous query without telling the listener; this happens
    // before the first record is applied, even when the batch is empty.
    if (stale_) {
        DeleteItems();
        stale_ = false;
    }
    // Works on a copy because ApplyRecord changes the handles inside each record, and the caller's
    // list is const.
    TwPropertySetUpdateList work(records);
    for (uint16_t i = 0; i < work.Count(); ++i) {
        if (closing_) return;  // a listener closed the view
        ApplyRecord(*work.At(i));
    }
}

// Applies one record and tells the listener around the change: before a remove, an update or a
// reset, and after an insert or an update. After each telling that precedes a remove or update the
// item is looked up again.
void TwClientDataView::ApplyRecord(TwPropertySetUpdate& record) {
    // Handles are resolved against this view's item class, whatever the record carried, before any
    // values are set on an item.
    ResetPropertyValueHandles(record.Values);
    ResolvePropertyValueHandles(itemClass_, record.Values);
    switch (record.Type) {
        case kRemove: {
            const int32_t index = FindIndex(record.Uid);
            if (index < 0) return;
            const auto at = static_cast<size_t>(index);
            DataViewChanged(this, items_[at].get(), kRemoving);
            // The listener may have changed the list: look again.
            const int32_t again = FindIndex(record.Uid);
            if (again < 0) return;
            EraseItem(static_cast<size_t>(again));
            return;
        }
        case kInsert: {
            // The 65,535th item is still taken, at index 65,534. The index 0xFFFF is thus never in
            // use and can mean "at the end".
            if (items_.size() >= kAppend) {
                // Reported once per filling; DeleteItems clears the flag.
                if (!fullReported_) {
                    fullReported_ = true;
                    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent,
                                    "the view holds 65,535 items; further inserted items are left out");
                    DataViewFull(this);
                }
                return;
            }
            void* value = nullptr;
            CreateValue(itemClass_, nullptr, &value);
            if (value == nullptr) return;
            TwObject::Ptr item(itemClass_->ObjectFromValue(value));
            item->SetPropertyValues(record.Values);
            // The plain pointer is kept for the telling, since the owning one is moved into the
            // list next.
            TwObject* inserted = item.get();
            AppendItem(std::move(item), record.Uid);  // GetInsertPosition(item, kAppend): the end
            DataViewChanged(this, inserted, kInserted);
            return;
        }
        case kUpdate: {
            TwObject* item = FindItem(record.Uid);
            if (item == nullptr) return;
            // The new values are tried on a clone, so an update that changes nothing is told to
            // nobody, and the listener still sees the old values at kChanging.
            TwObject::Ptr clone = item->Clone();
            clone->SetPropertyValues(record.Values);
            if (clone->Equals(*item)) return;
            DataViewChanged(this, item, kChanging);
            if (FindItem(record.Uid) != item) return;  // removed by the listener
            // Copies into the existing object instead of replacing it, so pointers held to the
            // item, byUid_ among them, stay good.
            item->AssignMembers(*clone);
            DataViewChanged(this, item, kChanged);
            return;
        }
        case kLoadComplete:
            DataViewChanged(this, nullptr, kLoaded);
            return;
        case kReset:
            DataViewChanged(this, nullptr, kResetting);
            DeleteItems();
            return;
        default:
            return;
    }
}

// Tells nobody; callers that want the listener to know do so first, as the reset record does. The
// map goes first because it points into items_.
void TwClientDataView::DeleteItems() {
    byUid_.clear();
    items_.clear();
    keys_.clear();
    fullReported_ = false;
}
