// The client's data view of one server: every operation goes to the attached
// server view, and the local data view adds what the client needs around it.
// A call that fails with RbSystemException (a lost connection) leads to one
// process-wide gated reconnection through the connection context (check, new
// view, login again by uid, time zone, every query reopened under the same
// client handle after a reset record) and is then repeated. A missing
// container sets a flag. Reads that end without a server result give their
// default; a change that was not stored, or a login that did not happen,
// raises (TwCantConnectException, or the server's exception).
//
// Retries never make a second object: an insert record without a Uid, and a
// copy from a template or an occurrence without a new uid, get a unique id
// before they are first sent, so a repeat changes what the first call made.
//
// The logged-in user's own record lives in a client data view over
// "Rights.Resources" (the user view), read at once at login and then
// followed live; the local data view is its listener and keeps a copy of the
// record, so GetUser never hands out a deleted item: the copy goes when the
// item leaves the view (removed, or all items reset). A reconnection and a
// second login open a new user view and close the one before.
//
// The user's Password property is never read: the user view and every
// query over the "Resources" container name all properties but that one.
//
// Locks: viewLock_ guards the two server-view references, the user view and
// the strings; userLock_ guards the user record, which changes on the
// thread that applies the user view's changes (the GUI thread for live
// ones); tableLock_ (re-entrant) guards the query table and is held while
// the queries are reopened. The reconnection gate is process-wide and
// atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "client/session/TwClientDataView.h"
#include "client/session/TwDataViewListener.h"
#include "client/session/TwServerConnectionLink.h"
#include "core/items/TwResource.h"
#include "core/remote/XQueryListener.h"
#include "core/remote/XScheduleDataView.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/reference.h"
#include "platform/binding/remote_object.h"
#include "platform/binding/ustring.h"

class LocalDataView;

// One query opened through a local data view; its index in the table is the
// client's handle.
struct LocalDataViewQueryEntry {
    binding::UString path;
    binding::UString uid;
    TwPropertySetQuery filter;
    binding::Reference<XQueryListener> listener;
    TwPropertyNameList names;
    uint16_t serverHandle = 0;
};

// A local data view as its holders keep it: the reference keeps the object
// alive.
struct LocalDataViewRef {
    binding::Reference<XScheduleDataView> ref;
    LocalDataView* object = nullptr;
};

class LocalDataView final : public binding::RemoteObject, public XScheduleDataView, public TwDataViewListener {
public:
    using UString = binding::UString;
    using Clock = uint32_t (*)();

    // At most one reconnection starts per this many milliseconds, process-wide.
    static constexpr uint32_t kReconnectInterval = 1000;

    LocalDataView();
    ~LocalDataView() override;

    // Binds the view to a server view and the context's anchor. No call
    // reaches the server.
    void Attach(const binding::Reference<XRemoteScheduleDataView>& serverView,
                std::weak_ptr<TwServerConnectionLink> connection);
    // The logged-in user's record, or null (also once it left the server).
    std::shared_ptr<const TwResource> GetUser() const;
    // The calendar a configured uid names: the empty uid is the login's own
    // calendar, which a server keeps under the user's uid (the local
    // calendar's own user has the empty uid itself); before the user is
    // known, and for any other uid, the uid as given.
    binding::UString ResolveCalendarUid(const binding::UString& calendarUid) const;
    // Copies the connection's server path into out; false when the
    // connection is gone.
    bool GetServerPath(TwCalendarServerPath& out) const;

    // Set whenever a call ended with ContainerNotExistsException; callers
    // clear it before a call they want to test.
    bool IsContainerMissing() const { return containerMissing_.load(); }
    void SetContainerMissing(bool missing) { containerMissing_.store(missing); }
    int32_t GetLockCount() const { return lockCount_.load(); }
    bool IsLoggedIn() const { return loggedIn_.load(); }
    UString GetTimeZoneUid() const;
    // How often the current user view has finished loading (told 128);
    // tests run the GUI loop until its live query has loaded.
    uint32_t GetUserViewLoads() const;

    // Every property name of TwResource but "Password".
    static TwPropertyNameList UserPropertyNames();

    // Moves every open query from oldView to newView: logs in again by uid
    // and sets the kept time zone on the forwarding view, then per query,
    // last first, releases it on oldView (a view that no longer answers is
    // let go), sends its listener one reset record and opens it on newView
    // under the same client handle. Exceptions of newView reach the caller.
    void TransferQueries(const binding::Reference<XRemoteScheduleDataView>& oldView,
                         const binding::Reference<XRemoteScheduleDataView>& newView);

    // One reconnection (as a failed call makes); true when the view is
    // connected again. For a caller that watches the connection and spaces
    // its attempts itself: only the gate's one-at-a-time holds, not its
    // interval, so the many contexts of one client are not kept a second
    // apart each.
    bool ReconnectNow();
    // How many reconnections succeeded so far.
    uint32_t GetReconnections() const { return reconnections_.load(); }

    // The running time stamp the reconnection gate reads; tests set their
    // own clock (null restores the real one). Opens the gate.
    static void SetClock(Clock clock);

    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }
    // Both data-view interface ids give the XScheduleDataView part.
    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    void login(const UString& login, const UString& password) override;
    void loginByUid(const UString& uid, const UString& password) override;
    void reflectType(const UString& path, const UString& uid, TwPropertyInfxList& out) override;
    // The uid is kept also when the call fails; a reconnection sets it again.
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
    // A client handle: the first free slot of the table; -1 without a result.
    int32_t createQuery(const UString& path, const UString& uid, const TwPropertySetQuery& query,
                        const TwPropertyNameList& names, const binding::Reference<XQueryListener>& listener) override;
    // Frees the slot whatever the server answers.
    void coreReleaseQuery(int32_t handle) override;
    // Replaces out with the server's list (empty without a result).
    void query(TwPropertySetUpdateList& out, const UString& path, const UString& uid, const TwPropertySetQuery& query,
               const TwPropertyNameList& names) override;
    void removeRecurrency(const UString& path, const UString& uid, const UString& occurrenceId,
                          const UString& newUid) override;
    // A new local data view on the server view's clone, logged in as the
    // same user; empty without one.
    binding::Reference<XRemoteScheduleDataView> clone() override;
    binding::Sequence getOptions() override;
    void setOptions(const binding::Sequence& options) override;
    void setReference(const binding::Reference<binding::XInterface>&) override {}
    void clearReference() override {}
    bool hasOtherView() override;

    // The user view's changes: an insert gives the record, an update of its
    // item renews it, a remove of it or a reset clears it. Tells of an
    // earlier user view are ignored.
    void DataViewChanged(TwClientDataView* view, TwObject* item, uint32_t kind) override;

private:
    enum class Failure { Default, Raise };
    enum class Reconnect { Repeat, Refused, LoginRefused };

    // Runs call on the primary or the forwarding view under recovery; true
    // when it returned. Without a result: false (Failure::Default) or a
    // raise (Failure::Raise).
    template <class Call>
    bool Forward(bool primary, Failure failure, Call&& call);
    // spaced: the caller spaces its attempts (the gate's interval is not
    // applied).
    Reconnect TryReconnect(bool spaced);
    // Sends each open query's listener a reset record, then opens the query
    // on view; with oldView set, releases it there first.
    void ReopenQueries(XRemoteScheduleDataView* oldView, XRemoteScheduleDataView& view);
    void DoLogin(bool byUid, const UString& name, const UString& password);
    void OpenUserView(const binding::Reference<XRemoteScheduleDataView>& view, const UString& property,
                      const UString& value);
    binding::Reference<XRemoteScheduleDataView> View(bool primary) const;
    UString ConfiguredTimeZoneUid() const;

    mutable std::mutex viewLock_;
    binding::Reference<XRemoteScheduleDataView> primary_;     // guarded by viewLock_
    binding::Reference<XRemoteScheduleDataView> forwarding_;  // guarded by viewLock_
    binding::Reference<TwClientDataView> userView_;           // guarded by viewLock_
    UString loginName_;                                       // guarded by viewLock_
    UString userUid_;                                         // guarded by viewLock_
    UString password_;                                        // guarded by viewLock_
    UString timeZoneUid_;                                     // guarded by viewLock_
    std::weak_ptr<TwServerConnectionLink> connection_;        // set once by Attach

    mutable std::mutex userLock_;
    const TwClientDataView* currentUserView_ = nullptr;  // guarded by userLock_; identity only
    std::shared_ptr<const TwResource> userRecord_;       // guarded by userLock_
    uint32_t userViewLoads_ = 0;                         // guarded by userLock_

    mutable std::recursive_mutex tableLock_;
    std::vector<std::unique_ptr<LocalDataViewQueryEntry>> queries_;  // guarded by tableLock_

    std::atomic<int32_t> lockCount_{0};
    std::atomic<bool> containerMissing_{false};
    std::atomic<bool> loggedIn_{false};
    std::atomic<uint32_t> reconnections_{0};
};

// Clones view (its clone operation); out is the new view, or an empty pair.
void CloneLocalDataView(LocalDataView& view, LocalDataViewRef& out);
