// A user's working connection to a schedule server: the remote object behind
// XRemoteScheduleDataView. It carries the logged-in user, the view's time
// zone and the server it is attached to. Each operation runs as its request
// under the server's scheduler (on the caller's thread for a synchronous one,
// on a worker for a queued one) or directly, and every request's work calls
// back into one of the Do... works below.
//
// Identity: a view that has not logged in acts as the anonymous user (Uid
// ""). A view offered to remote peers (MarkRemote) has no identity until a
// login succeeds, unless the server's settings allow anonymous peers; it is
// refused the anonymous login under the same rule, and every login with an
// empty password. An unknown login is refused after the work of a wrong
// password; a remote login is checked at once, and a failed one is answered
// late, later with each failure for that account from that peer, whether
// named by login or by uid (the server's TwLoginThrottle, keyed by account
// and binding::ServedPeer). A clone copies the identity and
// never logs in again (only a password hash is stored).
//
// Writes: updateContainer, createFromTemplate, removeRecurrency and
// setOptions of a remote view return once their changes are stored, and
// raise what the work raised (AccessDeniedException when any change was
// refused); in the process they return at once.
//
// Locks, outermost first: the process-wide attach lock, the view lock, the
// server lock. The last view of the process posts the server's clean-up.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dataview/TwQueryDelivery.h"
#include "core/dataview/TwSessionPlaces.h"
#include "core/remote/XQueryListener.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyInfx.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwPropertyValue.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/osl/mutex.h"
#include "platform/tools/date_time.h"
#include "platform/tools/ref.h"

class TwContainer;
struct TwRemoteQuery;
class TwContainerLayer;
class TwCreateQueryRequest;
class TwOpenContainer;
class TwScheduleServer;
class TwServerRequest;
class TwStoredContainer;
class TwObjectClass;
struct TwTimeZone;

class TwDataView final : public binding::RemoteObject, public XRemoteScheduleDataView {
public:
    // The name of the live property that tells whether the viewer takes part
    // in an item; ReflectType lists it under this name, the one items carry,
    // so a client never looks for a property that no item delivers.
    static constexpr const char16_t* kParticipatingName = u"Participating";

    // An unattached view: no server, no time zone, the anonymous user. Hold
    // it in a binding::Reference; the last release destroys it.
    TwDataView();

    // Binds the view to server (a view may be attached again). When the
    // server has no time zones yet the anonymous user must exist without a
    // password (AccessDeniedException otherwise), the view acts as that user,
    // and the time zones of the server's default data file are imported and
    // waited for (unless the caller runs a request itself). The view's zone
    // becomes the record "UTC", or none when there is no such record.
    void Attach(TwScheduleServer* server);

    // Marks the view as the one a send thread of this process delivers
    // through (after its interoperability login): containers it opens take
    // "Interop" writes even while receiving from other servers is off.
    void SetInteroperability(bool on) { interoperability_.store(on, std::memory_order_release); }
    bool IsInteroperability() const { return interoperability_.load(std::memory_order_acquire); }

    // Marks the view as offered to remote peers; it cannot be undone.
    void MarkRemote();
    bool IsRemote() const { return remote_.load(std::memory_order_acquire); }

    // The record "TwDataView", whose creator makes an unattached view, with
    // the interface type of XRemoteScheduleDataView.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }
    // Answers XRemoteScheduleDataView; the base answers the rest.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // Data views alive in the process, of all servers together.
    static uint32_t GetLiveCount();

    // ---- the remote interface, in slot order ----
    void login(const UString& login, const UString& password) override;
    void loginByUid(const UString& uid, const UString& password) override;
    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override;
    void setTimeZone(const UString& timeZoneUid) override;
    tools::DateTime convertFromTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) override;
    tools::DateTime convertToTimeZone(const UString& timeZoneUid, const tools::DateTime& dateTime) override;
    bool lockObject(const UString& path, const UString& uid, const UString& objectUid) override;
    void unlockObject(const UString& path, const UString& uid, const UString& objectUid) override;
    bool lockContainer(const UString& path, const UString& uid) override;
    void unlockContainer(const UString& path, const UString& uid) override;
    uint16_t getAccessMode(const UString& path, const UString& uid) override;
    void updateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes) override;
    void createFromTemplate(const UString& targetPath, const UString& targetUid, const UString& templatePath,
                            const UString& templateUid, const UString& templateObjectUid,
                            const TwPropertyValueList& values) override;
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const binding::Reference<XQueryListener>& listener) override;
    void coreReleaseQuery(int32_t handle) override;
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override;
    void removeRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                          const UString& newUid) override;
    binding::Reference<XRemoteScheduleDataView> clone() override;
    binding::Sequence getOptions() override;
    void setOptions(const binding::Sequence& options) override;

    // ---- operations offered in the process only ----
    // Ends the live query of that handle; the work of "CoreReleaseQuery".
    void ReleaseQueryHandle(int32_t handle);
    // The newest LastModified stamp of the base container the path and uid
    // name; the current date and time when there is none.
    void GetContainerLastModified(tools::DateTime& out, const UString& path, const UString& uid);

    // ---- the works the requests run ----
    // Login by Login name (not a removed record) or by Uid, with the
    // password checked against the stored hash; AccessDeniedException when
    // refused, and the view keeps its identity.
    void DoLogin(const UString& login, const UString& password);
    void DoLoginByUid(const UString& uid, const UString& password);
    // Appends the container's property descriptions and those of the
    // properties computed for the viewer; ContainerNotExistsException when
    // the path names no container.
    void DoReflectType(const UString& path, const UString& uid, TwPropertyInfxList& out);
    // A new view of the same server, user and time zone; empty when the
    // user's record is gone or marked removed.
    void DoClone(binding::Reference<XRemoteScheduleDataView>& out);
    void DoGetOptions(binding::Sequence& out);
    // The user's record must be a super administrator's (AccessDenied-
    // Exception); the values are checked and stored by the server.
    void DoSetOptions(const binding::Sequence& values);
    void DoGetContainerLastModified(tools::DateTime& out, const UString& path, const UString& uid);

    // 1 when the viewer may insert into the container (full rights), else 0.
    uint16_t DoGetAccessMode(const UString& path, const UString& uid);
    // flag goes on to the choice of the write container; requests pass false.
    // Every change is applied on its own; the result counts those refused
    // (all of them when the path gives this viewer no write container).
    uint32_t DoUpdateContainer(const UString& path, const UString& uid, const TwPropertySetUpdateList& changes,
                               bool flag);
    // Why a change of item itemUid stands on values (read) another writer
    // changed meanwhile, to others than it writes: kChangedMeanwhile and
    // their names; empty when none. A participant list the change writes
    // is merged over the one stored, after the one read (BasedOnValues.h).
    UString WeighBasedOnValues(const UString& path, const UString& uid, const UString& itemUid,
                               TwPropertyValueList& values, const TwPropertyValueList& read);
    // The result counts the refused writes: 1 or more when the copy was not
    // made (no write container for this viewer, or the insert refused); 0
    // also when there is no template object to copy.
    uint32_t DoCreateFromTemplate(const UString& targetPath, const UString& targetUid, const UString& templatePath,
                                  const UString& templateUid, const UString& templateObjectUid,
                                  const TwPropertyValueList& values);
    void DoCreateQuery(TwCreateQueryRequest& request, int32_t index, const UString& path, const UString& uid,
                       const TwPropertySetQuery& query, const TwPropertyNameList& names,
                       const binding::Reference<XQueryListener>& listener);
    void DoQuery(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                 const TwPropertySetQuery& query, const TwPropertyNameList& names);
    // Answers a query on this server's own containers.
    void DoQueryLocal(TwPropertySetUpdateList& out, const UString& path, const UString& uid,
                      const TwPropertySetQuery& query, const TwPropertyNameList& names);
    // The series loses the occurrence in a second update: queued through
    // this view, or with storeNow applied by this work itself. The result
    // counts the refused writes of both halves (the queued one's not).
    uint32_t DoRemoveRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                                const UString& newUid, bool storeNow = false);
    void DoSetTimeZone(const UString& timeZoneUid);

    // The record of the container the path's last component and uid name,
    // made on first use and kept in the view's cache until the identity
    // changes. Checks that the viewer may read an owner's items
    // (AccessDeniedException) and that the owner exists
    // (ContainerNotExistsException). A request that holds a record keeps it
    // alive past a login.
    std::shared_ptr<TwOpenContainer> OpenContainer(const UString& path, const UString& uid);
    // The level updates of the path go through; null when the prefix gives
    // this viewer none. flag is not used.
    TwContainer* GetWriteContainer(const UString& path, const UString& uid, bool flag,
                                   std::shared_ptr<TwOpenContainer>& record);
    // Called by a query's creation request as it goes: unlinks it from its
    // placeholder.
    void ForgetCreateRequest(TwCreateQueryRequest& request);

    // The server's container for the path's last component and uid; null
    // when there is none. ContainerNotExistsException for "BusyRanges" with
    // a uid that is no calendar URL of this server.
    TwStoredContainer* GetBaseContainerByPath(const UString& path, const UString& uid);

    // Whether path and uid ask for the busy ranges of a user of another
    // server: the busy-range query path with a calendar URL that names no
    // user here and another host or port than this server's.
    bool IsRemoteBusyRanges(const UString& path, const UString& uid) const;
    // A data view of the server url names, logged in there as the
    // interoperability account in this view's zone; null when sending to
    // other servers is off, the URL has no port, or its host:port is not
    // among the settings' peers (nothing is connected to then), or when the
    // server cannot be reached or has no data view. The login's exceptions
    // pass on.
    std::unique_ptr<TwRemoteQuery> OpenRemoteDataView(const UString& path, const UString& url);

    // The server the view is attached to; null before Attach.
    tools::Ref<TwScheduleServer> GetServer() const;
    // The Uid of the logged-in user ("" for the anonymous user).
    UString GetUserUid() const;
    // The view's time zone, a record of the server's time zones; may be null.
    TwTimeZone* GetTimeZone() const { return timeZone_.load(std::memory_order_acquire); }

private:
    // dateTime of the zone timeZoneUid seen in the view's zone (fromZone), or
    // back; a zone that is not there leaves the value as it is.
    tools::DateTime ConvertBetweenZones(const UString& timeZoneUid, const tools::DateTime& dateTime, bool fromZone);
    // Sends the time zones of the default data file to the server, as the
    // anonymous user of this process.
    void ImportDefaultData(TwScheduleServer& server);
    // Views are destroyed by their last release only.
    ~TwDataView() override;

    // Raises AccessDeniedException while a remote view has no identity.
    void CheckIdentity() const;
    // Posts a queued write; a remote view's caller waits until it is stored
    // and hears its exception (not inside a running request, which must not
    // wait for one queued behind it).
    void PostWrite(std::unique_ptr<TwServerRequest> request);
    // A login attempt of a remote view takes a hashing place of the throttle
    // for the account name names (a login, or a uid when byUid) from the
    // peer served on this thread, and a failure waits as the throttle says
    // before it is raised; in the process it just runs.
    void AttemptLogin(const UString& name, bool byUid, const std::function<void()>& attempt);
    // A session place for the user now logged in from peer (held by the
    // view), or why there is none; administrator tells whether that user is one.
    TwSessionPlaces::Refusal TakeSessionPlace(TwScheduleServer& server, const std::string& peer, bool& administrator);
    // The throttle's key for what a login names: its account whichever way
    // it is named, else the name as it was asked for.
    static std::string ThrottleKey(TwScheduleServer& server, const UString& name, bool byUid);
    // Whether name (a login, or with byUid a uid) is the live account other
    // calendars deliver as.
    static bool IsDeliveryAccount(TwScheduleServer& server, const UString& name, bool byUid);
    // A remote view's login with an empty password is refused, but for the
    // anonymous user where the settings allow anonymous peers.
    void RefuseEmptyRemotePassword(TwScheduleServer& server, bool anonymous, const UString& password) const;
    // The login rules for a record found by name or uid: the password
    // against its hash, then the rules for remote views. Sets the identity.
    void Accept(const UString& recordUid, const UString& passwordHash, const UString& password);
    // The owner check of a path: the owner of an item calendar must exist
    // (ContainerNotExistsException, unless ownerMayBeMissing) and must let
    // the viewer read (ReadAccess, or the viewer is the owner or one of his
    // Designates; AccessDeniedException otherwise). Interop paths skip it
    // only for a technical account (not schedulable) that is an
    // administrator, as the interoperability account is.
    void CheckOwner(const UString& path, const UString& uid, bool ownerMayBeMissing);
    // AccessDeniedException unless the viewer may write into the container.
    void CheckWriteRights(const UString& path, const UString& uid);
    // The holders of locks, kept across the views of the process. Called
    // with the server lock held.
    void HoldLock(const TwScheduleServer& server, const UString& base, const UString& uid, const UString& object,
                  const UString& user);
    // False when the lock is another user's, taken by another view, in a
    // container the viewer does not own; otherwise forgets its holder.
    bool LiftLock(const TwScheduleServer& server, const UString& base, const UString& uid, const UString& object,
                  const UString& user);
    void ReleaseLocksLocked(TwScheduleServer& server);
    // Empties the container cache; records in use live on with their users.
    void ClearContainersLocked();
    // The object class of the container a path and uid name; null when none.
    TwObjectClass* ReflectedClass(const UString& path, const UString& uid);

    mutable osl::Mutex lock_;  // the view lock
    tools::Ref<TwScheduleServer> server_;  // guarded by lock_
    UString userUid_;                      // guarded by lock_
    // A login succeeded (or the identity was copied from one that did).
    bool loggedIn_ = false;  // guarded by lock_
    // The address a peer's login came from; empty in the process.
    std::string peerHost_;  // guarded by lock_
    // A remote peer's login holds a session place while it lasts.
    TwSessionPlaces::Ticket sessionPlace_;  // guarded by lock_
    std::atomic<bool> remote_{false};
    std::atomic<bool> interoperability_{false};
    // The opened containers; emptied by every change of identity.
    std::vector<std::shared_ptr<TwOpenContainer>> containers_;  // guarded by lock_
    // A live query: its layer (or the placeholder of its creation) and the
    // record whose levels it reads, which must outlive it.
    struct QuerySlot {
        std::shared_ptr<TwOpenContainer> container;
        std::unique_ptr<TwContainerLayer> layer;
        QuerySlot();
        QuerySlot(QuerySlot&&) noexcept;
        QuerySlot& operator=(QuerySlot&&) noexcept;
        ~QuerySlot();
    };
    // Sends the lists of live queries whose listener is in another process;
    // made with the first. Its layers go before it.
    std::unique_ptr<TwQueryDelivery> delivery_;  // guarded by lock_ until set; lives as long as the view
    // Local query slots, indexed by handle; an empty layer is a free slot.
    std::vector<QuerySlot> queries_;  // guarded by lock_
    // Live queries forwarded to other servers, indexed by handle & 0x7FFF;
    // null is a free slot.
    std::vector<std::unique_ptr<TwRemoteQuery>> remoteQueries_;  // guarded by lock_
    // Read by the conversions without a lock.
    std::atomic<TwTimeZone*> timeZone_{nullptr};
};
