// The container that keeps every object of one structured-storage directory
// in memory and stores each object in a stream of its own, named by its
// object number in decimal ("5", "6", ...), in the change form relative to
// a fresh default object of the container's class.
//
// Invariants: a stream that could not be read is never removed, overwritten
// or given to a new object; numbers are not reused while the container is
// open, and after reopening new numbers start above the highest one found.
// Storage failures never pass unseen: the operations that write return
// false, the container keeps what failed (TakeStorageFailures) and which
// objects are ahead of their streams (GetUnsavedNumbers, SaveUnsaved). A
// write made under a commit scope (platform/tools/commit_scope.h) returns
// once it is in its commit group; when the group is lost, the scope's owner
// hears of it and the object counts as unsaved again.
// The in-memory change stands when its write fails, and the listeners are
// told of it, so every level above keeps showing what the container holds,
// until the writer learns of the failure and takes the change back
// (RevertUnsaved): no change that was refused stays in memory for others.
//
// Objects are kept in insertion order (load order after opening), which is
// the order of queries and of FindByName. A container of events keeps a time
// index over them (TwTimeIndex), current after every insert, update and
// removal and rebuilt on load, so a query over a window reads only the
// events that can meet it (QueryTimeSpan).
//
// Threads: the listener list guards itself. lock_ guards which objects the
// container holds (the object list, the uid index, the time index): queries
// and look-ups may run while one request changes the container. The objects
// themselves, the lock flags and the storage are not guarded here: the
// server serialises every request that changes a container and takes its
// own lock around the lock operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/dataview/TwContainer.h"
#include "core/dataview/TwListenerList.h"
#include "core/dataview/TwStorageProblem.h"
#include "core/dataview/TwTimeIndex.h"
#include "core/dataview/TwUidIndex.h"
#include "core/values/TwContainerObject.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/ustring.h"
#include "platform/tools/ref.h"
#include "platform/tools/storage.h"

class TwStoredContainer : public TwContainer {
public:
    static constexpr int32_t kFirstObjectNumber = 5;

    // Whether loading writes every object it read back at once in the current
    // form; objects it could not read are never written, nor those whose
    // stream holds that form already. The opener decides (after a format
    // upgrade, see GetStoredContainerLoadMode).
    enum class LoadMode : uint8_t { kKeep, kRewrite };

    // Problem codes of the container itself, in kContainerErrorFirst..
    // kContainerErrorLast (the others are the storage's, below it).
    static constexpr uint32_t kContainerErrorFirst = 0xF40;
    static constexpr uint32_t kContainerErrorLast = 0xF7F;
    static constexpr uint32_t kErrorNotContainerClass = 0xF40;  // the class is not a TwContainerObject class
    static constexpr uint32_t kErrorNotLoaded = 0xF41;          // the directory could not be listed: nothing is written
    static constexpr uint32_t kErrorNumbersExhausted = 0xF42;   // no object number is left
    static constexpr uint32_t kErrorUnreadable = 0xF43;         // a stream whose object could not be read
    static constexpr uint32_t kErrorNotObjectStream = 0xF44;    // a stream whose name is no object number
    static constexpr uint32_t kErrorDuplicateUid = 0xF45;       // a stream whose uid an earlier stream holds
    static constexpr uint32_t kErrorStreamFailed = 0xF46;       // the object could not be written into its stream
    static_assert(kContainerErrorFirst > tools::kStorageErrorLast && kErrorStreamFailed <= kContainerErrorLast);

    // Loads every object of the directory.
    TwStoredContainer(const binding::UString& name, tools::Ref<tools::Storage> storage, TwObjectClass* objectClass,
                      LoadMode mode = LoadMode::kKeep);
    // Deletes every object (also those marked removed); listeners are not told.
    ~TwStoredContainer() override;

    // The container interface. The id texts and the update flags are not
    // looked at; an object that is not one of this container's is ignored.
    void ResolveValueHandles(TwPropertyValueList& values) override;
    void ResolveNameHandles(TwPropertyNameList& names) override;
    void AddListener(TwContainerListener* listener) override;
    void RemoveListener(TwContainerListener* listener) override;
    void UpdateObject(const binding::UString& id, TwObject* object, TwPropertyValueList& values,
                      uint16_t flags) override;
    // Null when the container did not load or has no number left; a failed
    // write still returns the object (it lives in memory): see
    // TakeStorageFailures.
    TwObject* InsertObject(TwPropertyValueList& values) override;
    // Marks the object removed (its stream goes at once).
    void RemoveObject(const binding::UString& id, TwObject* object) override;
    void GetValues(TwObject* object, const TwPropertyNameList& names, TwPropertyValueList& out) override;
    // Every object in insertion order, those marked removed included; the
    // query is left to the levels above, but a query with a term that must
    // hold of "Uid" equal to a text (all terms, or that one alone) gets
    // only the object of that uid, found through the index. The cursor's
    // objects stay valid until PurgeRemoved or the container's end.
    std::unique_ptr<TwContainerCursor> Query(const TwPropertySetQuery& query) override;
    // Query's objects less the events whose stored times all lie outside
    // span (every object when the container keeps no time index).
    std::unique_ptr<TwContainerCursor> QueryTimeSpan(const TwPropertySetQuery& query, const TwTimeSpan& span) override;

    // From the uid index.
    TwObject* FindLiveObject(const binding::UString& uid) override;

    // The object of that uid, also when marked removed; null when none.
    virtual TwObject* FindByUid(const binding::UString& uid);

    // Applies values, stores the object and reports a change to the
    // listeners. False when the object is not this container's or its
    // stream could not be written.
    bool UpdateObject(TwObject* object, TwPropertyValueList& values);
    // Appends a LastModified stamp (local time of the tools clock) to values
    // unless they carry one, then applies them; changes go to the lists.
    void ApplyValues(TwObject& object, TwPropertyValueList& values, TwPropertyValueList* changed,
                     TwPropertyValueList* previous);
    // Rewrites the object's stream whole. False (and recorded) on failure.
    // An object marked removed is not written: its stream must stay gone.
    // exists is a hint that the stream is in the storage (a wrong hint only
    // costs time).
    bool WriteObject(TwObject& object, bool exists = true);
    // Tells the listeners, removes the stream, then marks the object or
    // deletes it. False when the stream could not be removed (recorded).
    bool RemoveObject(TwObject* object, bool markOnly);
    // Takes every object marked removed out of the container, once the
    // commit groups that removed them are settled, except those whose
    // removal was not stored (RevertUnsaved brings them back); deletes
    // them, or hands them to keep for a caller that must outlive what may
    // still hold them (a query that started before).
    void PurgeRemoved(std::vector<TwObject::Ptr>* keep = nullptr);
    // The first object not marked removed whose "Login" text equals login;
    // null when the class has no such property.
    TwObject* FindByName(const binding::UString& login);
    // Objects in the map, marked ones included (65,535 at most is reported).
    uint16_t GetObjectCount() const;
    // Objects marked removed the map still holds.
    size_t GetMarkedCount() const { return marked_; }

    bool LockContainer();
    void UnlockContainer();
    bool LockObject(TwObject* object);
    // Only a locked object of this container is unlocked; others are ignored.
    void UnlockObject(TwObject* object);
    bool IsContainerLocked() const { return containerLocked_; }
    int32_t GetLockedObjectCount() const { return lockedObjects_; }

    const binding::UString& GetName() const { return name_; }
    TwObjectClass* GetObjectClass() const { return objectClass_; }
    const tools::Ref<tools::Storage>& GetStorage() const { return storage_; }
    // The number the next new object receives.
    int64_t GetNextNumber() const { return nextNumber_; }
    // Whether loading brought every object it read to the current form.
    bool DidRewrite() const { return rewrite_; }

    // 0 when the directory was loaded; otherwise why not. A container that
    // did not load refuses inserts and writes nothing, so it cannot hand out
    // a number that an unlisted stream already has.
    uint32_t GetLoadError() const { return loadError_; }
    const std::string& GetLoadErrorText() const { return loadErrorText_; }
    // Streams kept but not loaded (unreadable, of a class version without a
    // definition, a uid held by an earlier stream, a name that is no object
    // number). They are left as they are.
    const std::vector<TwStorageProblem>& GetUnreadStreams() const { return unread_; }

    // Write and removal failures since the last call, oldest first.
    std::vector<TwStorageProblem> TakeStorageFailures();
    // How many write and removal failures any container recorded on this
    // thread so far: a writer compares two counts to learn whether its own
    // writes failed at once.
    static uint64_t GetThreadWriteFailures();
    bool HasStorageFailures() const;
    // Numbers of the objects whose streams are behind memory.
    std::vector<int32_t> GetUnsavedNumbers() const;
    // Writes (or removes) again every stream behind memory; true when none
    // is left behind.
    bool SaveUnsaved();
    // Takes every object whose stream is behind memory back to what its
    // stream holds, and tells the listeners: a new object that was never
    // stored goes, a change or a removal that was not stored is undone.
    // True when no object is left behind.
    bool RevertUnsaved();

private:
    // Owns an object; the deleter takes it as its TwObject base.
    using ObjectPtr = std::unique_ptr<TwContainerObject, TwObject::Deleter>;
    static constexpr uint32_t kNoPosition = TwUidIndex::kNone;

    // A stream read for the load, before it is admitted.
    struct Candidate {
        int32_t number = 0;
        uint32_t code = 0;  // 0, or why the stream is not loaded
        std::string why;
        ObjectPtr object;
        bool current = true;  // the stream holds the form a write would store
    };

    void Load(LoadMode mode);
    // One element met by the load: a stream (code and bytes as read) or a
    // sub-storage (storage set). The numbers go to rewrites as in Admit.
    void LoadElement(std::string_view name, bool storage, uint32_t code, std::span<const uint8_t> bytes,
                     std::vector<int32_t>& rewrites);
    // The object of the stream of number, read from bytes (or why not: code
    // is the storage's code of the read).
    Candidate ReadCandidate(int32_t number, uint32_t code, std::span<const uint8_t> bytes) const;
    // Puts a read object into the container (or records why not); the
    // numbers of objects to write in the current form go to rewrites.
    void Admit(Candidate& c, std::vector<int32_t>& rewrites);
    // With forRead, its stamp is left unset (TwContainerObject::MadeForRead).
    TwObject::Ptr NewObject(bool forRead = false) const;
    // A new object of the class; null when it is no container object.
    ObjectPtr NewContainerObject() const;
    // The uid a query's filter requires by a term that must hold, or null.
    static const binding::UString* RequiredUid(const TwPropertySetQuery& query);
    // The uids of a filter of alternatives that are each a uid's equality
    // (an import's lookup of a batch of items); false for any other filter.
    static bool AlternativeUids(const TwPropertySetQuery& query, std::vector<const binding::UString*>& out);
    // Orders the objects by number (the index follows).
    void SortByNumber();
    // Whether bytes are what WriteObject would store for object now.
    bool IsStoredForm(const TwObject& object, std::span<const uint8_t> bytes) const;
    // The position of the object of uid; kNoPosition when none.
    uint32_t PositionOf(const binding::UString& uid, uint32_t hash) const;
    uint32_t PositionOf(const binding::UString& uid) const { return PositionOf(uid, uid.Hash()); }
    // The position of object when it is one of this container's.
    uint32_t FindSlot(const TwObject* object) const;
    // Takes the object at position out (the caller's to delete) and leaves a
    // hole there.
    ObjectPtr Erase(uint32_t position);
    // Closes the holes once they are many (or, with always, whenever there
    // are some); positions change.
    void Compact(bool always);
    // The time index anew from every object; with lock_ held.
    void RebuildTimeIndexLocked();
    // The time index entry of the object at position, after it changed.
    void IndexTimes(uint32_t position);
    bool RemoveStream(int32_t number);
    void RecordFailure(int32_t number, uint32_t code, std::string text);
    void MarkSaved(int32_t number);
    // A write that joined the thread's commit scope: a lost group puts the
    // object back among the unsaved (the scope's owner tells its caller).
    void WatchCommit(int32_t number);
    void Unread(std::string element, uint32_t code, std::string text);

    binding::UString name_;
    tools::Ref<tools::Storage> storage_;
    TwObjectClass* objectClass_;  // not owned
    TwObject::Ptr defaults_;      // an object at its defaults, without a stamp: the base of every write
    // Readers take lock_; a change takes it where it changes these members
    // (the serialised writer reads them without it).
    mutable std::mutex lock_;
    std::vector<ObjectPtr> objects_;  // guarded by lock_; insertion order; null where one was deleted
    size_t holes_ = 0;                // guarded by lock_; null entries of objects_
    TwUidIndex index_;                // guarded by lock_; Uid -> position in objects_
    bool timed_ = false;              // the objects are events: timeIndex_ is kept
    TwTimeIndex timeIndex_;           // guarded by lock_; by position in objects_
    TwListenerList listeners_;
    int32_t lockedObjects_ = 0;
    size_t marked_ = 0;  // objects of objects_ marked removed; the serialised writer's
    int64_t nextNumber_ = kFirstObjectNumber;
    bool containerLocked_ = false;
    bool rewrite_ = false;

    uint32_t loadError_ = 0;
    std::string loadErrorText_;
    std::vector<TwStorageProblem> unread_;

    mutable std::mutex failureLock_;
    std::vector<TwStorageProblem> failures_;  // guarded by failureLock_
    std::set<int32_t> unsaved_;               // guarded by failureLock_
};
