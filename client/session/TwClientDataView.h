// The client's live copy of one query on one container of a schedule server:
// the items of a container path and uid, filtered by terms and reduced to a
// list of property names. A refresh either runs the query at once
// (synchronous) or opens a live query, whose change records reach the GUI
// thread through the view's notification thread and are applied there, one
// batch at a time, in the order received. Items keep the order they arrive
// in; the client never sorts them.
//
// Each live query gets a listener of its own tagged with a generation. A
// refresh moves the generation on and detaches the old listener, so records
// of a released query (sent late, or already taken by the notification
// thread) are never applied. Remove and update records for a Uid the view
// does not hold are ignored. The view never asks for a property named
// "Password": all a server keeps there is a user's password hash, which no
// client copy has a use for, and a copy it never holds cannot leak it.
//
// Threads: the owner's thread (the GUI thread) constructs, filters,
// refreshes, reads and closes; the data view calls updateQuery on any
// thread. mutex_ guards the pending records, the generation and the
// notification thread's state; items, keys and flags belong to the owner's
// thread and to ApplyChanges, which runs there, and so do the tellings.
// listenerMutex_ guards the listener and the tellings under way, and is let
// go while the listener is told, so no lock a listener takes then (a cursor
// lets go of the GUI lock and takes it back) is ever taken inside it. A
// listener may go on another thread (a local data view goes with its last
// reference, which the notification thread of a view over it may drop), so
// SetListener waits for a telling of the listener it replaces under way on
// another thread: once it returns, that listener is neither told nor being
// told, and closing may run there too. Its caller must therefore hold
// nothing the listener takes while told.
//
// Lifetime: the view holds a reference to itself from construction until
// Close; owners close it and never delete it. While records wait for the
// notification thread they hold a reference too, so the view outlives every
// hand-off; when that reference is the last, the view is destroyed on the
// notification thread, which then does not wait for itself. A closed view
// holds no server view: a hand-off waiting for a GUI thread that is busy
// elsewhere keeps no session of the server open.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "client/session/TwDataViewListener.h"
#include "core/remote/XQueryListener.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwGenericObjectClass.h"
#include "core/values/TwObject.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertyQuery.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/ustring.h"
#include "platform/binding/weak_reference.h"

class TwClientQueryListener;
class TwObjectClass;
class TwValueHolder;

class TwClientDataView : public binding::RemoteObject, public XQueryListener, public TwDataViewListener {
public:
    using UString = binding::UString;
    using DataViewRef = binding::Reference<XRemoteScheduleDataView>;

    // What DataViewChanged tells.
    static constexpr uint32_t kInserted = 4;     // the new item, after an insert
    static constexpr uint32_t kChanging = 8;     // the item, before an update changes it
    static constexpr uint32_t kChanged = 16;     // the same item, after the update
    static constexpr uint32_t kRemoving = 32;    // the item, before a remove takes it out
    static constexpr uint32_t kResetting = 64;   // null, before all items are deleted
    static constexpr uint32_t kLoaded = 128;     // null, when loading is complete

    // Record types, as the update type names them; a reset is the view's own.
    static constexpr uint16_t kRemove = TwPropertySetUpdate::kRemove;
    static constexpr uint16_t kInsert = TwPropertySetUpdate::kInsert;
    static constexpr uint16_t kUpdate = TwPropertySetUpdate::kUpdate;
    static constexpr uint16_t kLoadComplete = TwPropertySetUpdate::kEndOfResult;
    static constexpr uint16_t kReset = TwPropertySetUpdate::kReset;

    // Status bit 0: the last query found no container.
    static constexpr uint16_t kStatusNoContainer = 0x1;
    // The position "at the end"; also the cap on the item count (rows are
    // 16-bit): reaching it is told to the listener once (DataViewFull).
    static constexpr uint16_t kAppend = 0xFFFF;
    // The property the view never asks for.
    static constexpr const char16_t* kPasswordProperty = u"Password";

    // Builds the item class from the server's description of the container
    // (reflectType): names the server does not report are dropped. Its
    // exceptions (ContainerNotExistsException among them) pass through.
    TwClientDataView(DataViewRef dataView, const UString& path, const UString& uid, const TwPropertySetQuery& baseFilter,
                     const TwPropertyNameList& names);
    // With a class of the caller's (borrowed; it must outlive the view), a
    // base filter of Type 2 without terms, and every name kept.
    TwClientDataView(DataViewRef dataView, const UString& path, const UString& uid, TwObjectClass* itemClass,
                     const TwPropertyNameList& names);
    // names is a null-terminated array, or null for no names.
    TwClientDataView(DataViewRef dataView, const UString& path, const UString& uid, TwObjectClass* itemClass,
                     const char16_t* const* names);

    // Stores the three; no query open; no listener; flags and status cleared.
    // Call it only while no query is open.
    void Reset(DataViewRef dataView, const UString& path, const UString& uid);
    // Appends a term to the base filter; no requery.
    void AddFilter(const UString& name, uint16_t op, const TwValueHolder& value);
    // Stores the variant; a list unlike the current frame filter replaces it
    // and, while a query is open, refreshes asynchronously.
    void SetFrameFilter(const TwPropertyQueryList& terms, uint8_t variant);
    // Marks the items stale, then requeries.
    void Refresh(bool synchronous);
    // Releases an open query (telling 64 and deleting the items) and runs
    // the query again: at once, or as a live query. A missing container, or
    // no data view at all, sets status bit 0 and raises nothing; other
    // exceptions pass through.
    void Requery(bool synchronous);
    // The item of the last key equal to uid; null when none. Constant time.
    TwObject* FindItem(const UString& uid) const;
    // position, or the item count for kAppend.
    uint16_t GetInsertPosition(TwObject* item, uint16_t position) const;
    // Takes every item out and inserts it again at its insert position;
    // nobody is told.
    void Resort();
    // Stops applying records, drops the listener, releases the open query
    // and then the view's own reference and the server view. An exception
    // of the release leaves before either is dropped.
    void Close();

    // Forwards to the listener when one is set.
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;
    void DataViewFull(TwClientDataView* view) override;
    // Answers XQueryListener; the base answers the rest.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;
    // Queues records as belonging to the open query; any thread.
    void updateQuery(const TwPropertySetUpdateList& changes) override;
    void disposing(const binding::EventObject&) override {}
    // A weak reference to the view's query-listener interface, for holders
    // that must not keep the view alive.
    binding::WeakReference GetQueryListenerWeak() {
        return binding::WeakReference(this, static_cast<XQueryListener*>(this));
    }

    // ---- what owners read and set ----
    uint16_t GetItemCount() const { return static_cast<uint16_t>(items_.size()); }
    TwObject* GetItem(uint16_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }
    const UString& GetKey(uint16_t index) const { return keys_[index]; }
    TwObjectClass* GetItemClass() const { return itemClass_; }
    // Whether the server gives a new item a value of the property (by its
    // handle in the item class) where none is sent: the item class's
    // default object holds it.
    bool HasServerDefault(uint16_t handle) const { return handle < serverDefaults_.size() && serverDefaults_[handle]; }
    const TwPropertyNameList& GetPropertyNames() const { return names_; }
    // Owners may set Type before a refresh; the server reads its bits.
    TwPropertySetQuery& GetBaseFilter() { return baseFilter_; }
    const TwPropertyQueryList& GetFrameFilter() const { return frameFilter_; }
    uint8_t GetFrameFilterVariant() const { return frameFilterVariant_; }
    // Any thread; waits for a telling of an earlier listener in progress on
    // another thread (the calling thread's own go on: a listener may set the
    // listener while told).
    void SetListener(TwDataViewListener* listener);
    TwDataViewListener* GetListener() const;
    uint16_t GetStatus() const { return status_; }
    bool IsStale() const { return stale_; }
    bool IsClosing() const { return closing_; }
    int32_t GetQueryHandle() const { return queryHandle_; }
    const UString& GetContainerPath() const { return path_; }
    const UString& GetContainerUid() const { return uid_; }
    // The server view changes are sent to.
    const DataViewRef& GetDataView() const { return dataView_; }
    // Records received and not yet taken by the notification thread.
    uint32_t GetPendingCount() const;

protected:
    // Destroyed by the last release only.
    ~TwClientDataView() override;

private:
    friend class TwClientQueryListener;
    class ApplyChangesCall;
    class Telling;

    // Common start of the constructors: copies names without "Password",
    // resets, takes the view's own reference.
    void Init(DataViewRef dataView, const UString& path, const UString& uid);
    void BuildItemClass();
    // Appends copies of records when generation is the current one; wakes
    // the notification thread, starting it on first use.
    void QueueRecords(uint32_t generation, const TwPropertySetUpdateList& records);
    // Applies a batch of generation on the owner's thread; a batch of an
    // earlier generation is dropped.
    void ApplyChanges(uint32_t generation, const TwPropertySetUpdateList& records);
    // Applies records of the current query (stale and closing observed).
    void ApplyRecords(const TwPropertySetUpdateList& records);
    void ApplyRecord(TwPropertySetUpdate& record);
    void RunNotifications(std::shared_ptr<std::atomic<bool>> gone);
    // Detaches the listener, then releases the open query; handle -1.
    void ReleaseQuery();
    void DeleteItems();
    // Index of the last key equal to uid, or -1.
    int32_t FindIndex(const UString& uid) const;
    // Appends an item with its key at the end, or reports the view full.
    void AppendItem(TwObject::Ptr item, const UString& uid);
    // Takes the item at index out with its key.
    void EraseItem(size_t index);

    DataViewRef dataView_;
    UString path_;
    UString uid_;
    std::unique_ptr<TwGenericObjectClass> ownedClass_;  // the item class when the view built it
    TwObjectClass* itemClass_ = nullptr;
    std::vector<bool> serverDefaults_;  // by handle of the item class
    TwPropertyNameList names_;
    TwPropertyQueryList frameFilter_;
    TwPropertySetQuery baseFilter_;
    std::vector<UString> keys_;             // keys_[i] is the Uid of items_[i]
    std::vector<TwObject::Ptr> items_;
    // Per key: the item a lookup answers (the last in the list) and how
    // many items have that key, so a lookup by Uid costs the same for any
    // count; kept with keys_ and items_ by every change.
    struct KeyEntry {
        TwObject* last = nullptr;
        uint32_t count = 0;
    };
    std::unordered_map<UString, KeyEntry, binding::UStringHash> byUid_;
    bool fullReported_ = false;             // the current filling was reported full
    int32_t queryHandle_ = -1;              // -1 whenever no live query is open
    binding::Reference<TwClientQueryListener> queryListener_;  // of the open query
    // Never held while the listener is told.
    mutable std::mutex listenerMutex_;
    TwDataViewListener* listener_ = nullptr;  // not owned; guarded by listenerMutex_
    // One entry per telling under way: its thread and the listener told.
    struct TellingEntry {
        std::thread::id thread;
        TwDataViewListener* listener = nullptr;
    };
    std::vector<TellingEntry> tellings_;      // guarded by listenerMutex_
    std::condition_variable tellingEnded_;    // with listenerMutex_
    std::atomic<bool> closing_{false};        // also read by ApplyChanges while another thread closes
    bool stale_ = false;
    bool ownReference_ = false;             // the self-reference is held
    uint8_t frameFilterVariant_ = 0;
    uint16_t status_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Lists as they came: one value list would hold at most 65,535 records,
    // and a large first result comes in several.
    std::deque<TwPropertySetUpdateList> pending_;      // guarded by mutex_
    uint32_t pendingRecords_ = 0;                      // guarded by mutex_
    binding::Reference<TwClientDataView> pendingHold_;  // guarded by mutex_; set while pending_ waits
    uint32_t generation_ = 0;                          // guarded by mutex_
    bool signalled_ = false;                           // guarded by mutex_
    bool stop_ = false;                                // guarded by mutex_
    bool closed_ = false;                              // guarded by mutex_; set by Close
    std::thread thread_;                               // started by the first queued records
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
};
