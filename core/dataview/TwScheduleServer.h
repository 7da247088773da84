// The schedule server: the one object per schedule storage to which every
// data view attaches. It owns the storage, the containers all users share
// (users and resources, time zones, groups), each user's events and tasks
// (opened on first use and kept), the server options, the request scheduler
// that runs every data view operation, and the host and port under which
// other servers address its users' calendars.
//
// Storage layout: sub-storages "Resources", "TimeZones", "Groups" and
// "<uid>Events" / "<uid>Tasks" per user, and the stream "Options" (each one
// that could not be read is kept as "Options.unreadable.<n>", n counting up).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/dataview/TwDefaultDataProvider.h"
#include "core/dataview/TwDeliveryProblems.h"
#include "core/dataview/TwLoginThrottle.h"
#include "core/dataview/TwSessionPlaces.h"
#include "core/items/TwUserDirectory.h"
#include "core/values/TwObject.h"
#include "core/dataview/TwServerOptions.h"
#include "core/dataview/TwServerSettings.h"
#include "core/dataview/TwUserContainerList.h"
#include "core/values/TwOptionalMember.h"
#include "platform/binding/sequence.h"
#include "platform/binding/ustring.h"
#include "platform/osl/mutex.h"
#include "platform/tools/ref.h"
#include "platform/tools/storage.h"

class TwRequestScheduler;
class TwStoredContainer;
struct TwResource;

class TwScheduleServer : public tools::RefCounted, public TwUserDirectory {
public:
    static constexpr const char* kOptionsStreamName = "Options";
    static constexpr const char16_t* kResourcesName = u"Resources";
    static constexpr const char16_t* kTimeZonesName = u"TimeZones";
    static constexpr const char16_t* kGroupsName = u"Groups";
    static constexpr const char16_t* kEventsName = u"Events";
    static constexpr const char16_t* kTasksName = u"Tasks";
    static constexpr const char16_t* kBusyRangesName = u"BusyRanges";
    static constexpr const char16_t* kLocalHostName = u"localhost";

    static constexpr const char16_t* kInteroperabilityUid = u"interoperability";
    static constexpr const char16_t* kInteroperabilityName = u"Calendarserver Interoperability";
    static constexpr const char16_t* kInteroperabilityLogin = u"interoperability";

    // The send-protocol services configured from the options, by URL scheme.
    static constexpr const char16_t* kScheduleSendService = u"kelvarn.one.schedule.ScheduleSendProtocol.schedule";
    static constexpr const char16_t* kMailSendService = u"kelvarn.one.schedule.ScheduleSendProtocol.mailto";

    // The pointer arrays the per-user lists stand for hold 65,535 entries at
    // most; this also bounds what look-ups of unknown uids can leave behind.
    static constexpr size_t kMaxUserContainerEntries = 65535;
    static constexpr uint32_t kInitialMaximum = 5;

    // Whose storage it is: a served one delivers invitations and takes those
    // of other servers. With kByPort a port says so (a local calendar has
    // none); kServed is the scheduling server's storage opened by one of its
    // tools while no port is offered (twserver -adduser), which must come out
    // as the served server would make it.
    enum class Role { kByPort, kServed };

    // Builds the server over storage (held for the server's life) with the
    // provider it owns and the port text (empty: a server only this process
    // uses). The scheduler stays paused until the server is complete. A new
    // storage gets the anonymous user, and when served also the
    // interoperability account, which a served storage without it (made
    // port-less before) gets too, as does a storage written before format
    // versions were recorded. Made here, it gets the settings' password.
    // Hold the server in a tools::Ref; the last release destroys it.
    TwScheduleServer(tools::Ref<tools::Storage> storage, std::unique_ptr<TwDefaultDataProvider> provider,
                     const binding::UString& port, const TwServerSettings& settings = TwServerSettings(),
                     Role role = Role::kByPort);

    TwRequestScheduler* GetScheduler() const { return scheduler_.get(); }
    // Returns once no request of this server runs and every finished one is
    // destroyed: what they held (a view, the server) is let go. Called
    // before the last own reference goes, so that the server closes there
    // and not on a worker after its owner has gone.
    void WaitForRequests();

    // The option record, read from "Options" on first use; never null.
    TwServerOptions* GetServerOptions();
    // Gives the options to the scheduler, writes them into "Options" and hands
    // them to the send protocols. False when they could not be stored (the
    // reason is among TakeProblems); the rest is done all the same.
    bool ApplyServerOptions();

    // The sub-storage prefix + name, opened or created; null when it cannot be.
    void OpenSubStorage(tools::Ref<tools::Storage>& out, const binding::UString& name,
                        const binding::UString& prefix);

    // The container of that name for that uid, or null; throws
    // ContainerNotExistsException for "BusyRanges" with a uid that is not the
    // calendar URL of one of this server's users.
    TwStoredContainer* GetBaseContainer(const binding::UString& baseName, const binding::UString& uid);

    // The container field of the list's entry for uid, appending an empty
    // entry when there is none. When the list is full an entry without a
    // container is given to uid; null when every entry holds a container.
    // The caller holds the server lock while it uses the slot.
    std::unique_ptr<TwStoredContainer>* FindUserContainerSlot(const binding::UString& uid,
                                                              TwUserContainerList& list);

    // The calendar URL of the user with that Uid; unset when there is none.
    void GetUserCalendarUrl(TwOptionalUString& out, const binding::UString& uid);

    // The user look-ups for items of older versions, which this server
    // installs for its thread while it loads a calendar.
    bool FindUserCalendarUrl(const binding::UString& uid, binding::UString& url) override;
    bool FindUserName(const binding::UString& uid, binding::UString& name) override;

    // Purges the objects marked removed from the resources and from every
    // opened user container (not time zones or groups).
    void Cleanup();
    // Objects marked removed that a calendar keeps before its writer purges
    // them, at least, and the part of its objects they may be: Cleanup runs
    // only once no data view is left, and a server that is never left alone
    // must not keep every object it ever removed. A purge walks the whole
    // container, so it waits for a part of it, not for a fixed count.
    static constexpr size_t kMarkedBeforePurge = 32;
    static constexpr size_t kMarkedPartBeforePurge = 16;  // one in 16 objects
    // From a request that writes to container (no other writes to it run
    // meanwhile): purges its objects marked removed once they are many (see
    // above). Requests that started before may still hold one (a query's
    // cursor): the objects are deleted once none of those runs
    // (FreeSettledRemovals).
    void PurgeRemovedFrom(TwStoredContainer& container);
    // Deletes what purges took out that no running request can hold any
    // more. Called as requests end; never with the scheduler's mutex held.
    void FreeSettledRemovals();
    // Takes every object of every container whose write was not stored back
    // to its stored form (TwStoredContainer::RevertUnsaved). From a request
    // that runs alone.
    void RevertUnsaved();

    // Every option as binding::PropertyValue records, sub-options included,
    // all by value: nothing handed out refers to the live options.
    void GetOptionValues(binding::Sequence& out);
    // Sets the named options (binding::PropertyValue records, by value;
    // unknown names are skipped) for caller, the record of the logged-in
    // user. Throws AccessDeniedException unless caller is a super
    // administrator that is not removed, InvalidValueException when the
    // result is not valid (nothing changes then), and DatabaseException when
    // the changed options could not be stored (they stay in force and are
    // written again on the next apply). Equal options write nothing.
    void SetOptionValues(const TwResource& caller, const binding::Sequence& values);

    // The lock of the options, the container fields and the per-user lists;
    // re-entrant. The data views and the lock operations take it too.
    osl::Mutex& GetLock() const { return lock_; }
    // "localhost" without a port, else the settings' HostName: the host of
    // this server's calendar URLs.
    const binding::UString& GetHostName() const { return hostName_; }
    const binding::UString& GetPort() const { return port_; }
    TwDefaultDataProvider* GetDefaultDataProvider() const { return provider_.get(); }
    const TwServerSettings& GetSettings() const { return settings_; }
    // Slows repeated failed logins of remote peers (the settings' delay).
    TwLoginThrottle& GetLoginThrottle() { return loginThrottle_; }
    // The places of remote peers' logged-in sessions.
    TwSessionPlaces& GetSessionPlaces() { return sessionPlaces_; }
    // Failed deliveries of this server's send threads, for their senders.
    TwDeliveryProblems& GetDeliveryProblems() { return deliveryProblems_; }
    const tools::Ref<tools::Storage>& GetStorage() const { return storage_; }

    // The per-user lists; use them under the server lock.
    TwUserContainerList& GetUserEvents() { return userEvents_; }
    TwUserContainerList& GetUserTasks() { return userTasks_; }

    // Storage problems the server's own writes met (the accounts made at
    // construction, the options), containers opened during construction
    // that hold objects which could not be read (the users and the time
    // zones, named with their count) and warnings about the accounts, oldest
    // first, since the last call. Lines about unread users start with
    // "error: ", warnings with "warning: ". A container opened later is
    // reported at once instead (ReportProblem), in the same words.
    std::vector<std::string> TakeProblems();
    // Takes the write and removal failures every open container met since
    // the last call, one line each naming the container's storage and the
    // stream, oldest first per container: those of the container a request
    // keys as (keyName, keyUid) into own, the rest into others (empty keys
    // name no container). Each counts as a write failure; the objects stay
    // ahead of their streams until the next save.
    void TakeStorageFailures(const binding::UString& keyName, const binding::UString& keyUid,
                             std::vector<std::string>& own, std::vector<std::string>& others);
    // Reports one problem at once through the diagnostics; a line may name
    // its level first ("warning: ..."), else it is an error.
    void ReportProblem(std::string_view line) const;
    // How many of the server's own writes failed so far (never reset): a
    // server whose storage refuses writes should not be offered to anyone.
    uint32_t GetWriteFailureCount() const;

    // Whether host names this machine, by the rules of calendar URLs with a
    // port: the server's host name or the machine's name ignoring case, a
    // loopback address or an address of one of the machine's interfaces.
    // Names are never resolved.
    bool IsOwnHost(const binding::UString& host) const;
    // The port as it reads back from a calendar URL ("" for none or "0").
    const binding::UString& GetUrlPort() const { return urlPort_; }
    // Whether the host and port of a calendar URL (as ParseScheduleUrl
    // gives them) name this server, whether or not its user is here.
    bool NamesThisServer(const binding::UString& host, const binding::UString& port) const;

protected:
    // Writes the options once more, then closes every container and lets go
    // of the storage. May run on a scheduler worker (a request held the last
    // reference): the scheduler lets that worker finish on its own.
    ~TwScheduleServer() override;

private:
    void AddProblem(std::string text, bool writeFailed = false);
    // Moves the container's write failures into the problems; storageName
    // names the container in them.
    void CollectFailures(TwStoredContainer& container, const binding::UString& storageName);
    // The anonymous user, stored as an administrator who may remove others'
    // items (IsSuperAdministrator in memory only).
    void CreateAnonymousUser();
    // Writes both flags into a live anonymous record that reads either as
    // false: the local calendar acts as that user.
    void KeepAnonymousRights();
    void CreateInteroperabilityUser();
    // Gives a stored interoperability account the password of the settings
    // when it has another, as every start must.
    void FollowInteroperabilityPassword();
    // A warning when the interoperability account takes the empty password
    // while the settings list peers, who could not log in.
    void WarnOfOpenInteroperabilityAccount();
    // Names a container that holds stored objects it could not read, with
    // their count: an error for the users, a warning for the others. Kept
    // among the problems during construction, reported at once afterwards.
    void ReportUnread(const TwStoredContainer& container, const binding::UString& storageName);
    // The words of that report; empty when every object was read.
    std::string DescribeUnread(const TwStoredContainer& container, const binding::UString& storageName) const;
    std::unique_ptr<TwStoredContainer> OpenUserContainer(const binding::UString& uid, const char16_t* name,
                                                         TwObjectClass* cls);
    TwStoredContainer* GetUserContainer(const binding::UString& uid, TwUserContainerList& list, const char16_t* name,
                                        TwObjectClass* cls);
    // Copies the bytes of an "Options" stream that could not be read to a
    // stream of a fresh name, before the next apply writes over them, and
    // returns that name; "" (why says why) when they could not be kept.
    // Needs the server lock.
    std::string KeepUnreadableOptions(std::string& why);
    // The options into "Options"; false (recorded) when not stored.
    bool WriteOptions();
    void ConfigureSendProtocols();

    mutable osl::Mutex lock_;
    tools::Ref<tools::Storage> storage_;
    std::unique_ptr<TwStoredContainer> resources_;   // guarded by lock_
    std::unique_ptr<TwStoredContainer> timeZones_;   // guarded by lock_
    std::unique_ptr<TwStoredContainer> groups_;      // guarded by lock_; null until asked for
    TwUserContainerList userEvents_;                 // guarded by lock_
    TwUserContainerList userTasks_;                  // guarded by lock_
    std::unique_ptr<TwDefaultDataProvider> provider_;
    std::unique_ptr<TwServerOptions> options_;       // guarded by lock_; null until first asked for
    // Set when unreadable options could not be kept aside: they are never
    // written over then. Guarded by lock_.
    bool optionsNotKept_ = false;
    binding::UString hostName_;
    binding::UString machineName_;  // the machine's own name; empty without a port
    binding::UString port_;
    binding::UString urlPort_;
    // Whether the storage is served to clients and peers (the role, or a port).
    bool served_;
    TwServerSettings settings_;
    TwLoginThrottle loginThrottle_;
    TwSessionPlaces sessionPlaces_;
    TwDeliveryProblems deliveryProblems_;
    std::unique_ptr<TwRequestScheduler> scheduler_;

    // Set once construction is complete: later problems have no one who
    // takes them before shutdown, so they are reported at once.
    std::atomic<bool> started_{false};

    // Objects a purge took out, kept until every request that started
    // before it (the scheduler's serial then) has ended.
    struct Purged {
        uint64_t serial = 0;
        std::vector<TwObject::Ptr> objects;
    };
    std::mutex purgedLock_;
    std::vector<Purged> purged_;          // guarded by purgedLock_
    std::atomic<bool> hasPurged_{false};  // whether purged_ holds any
    // Keeps what a purge took out until it may go.
    void Bury(Purged purged);

    mutable std::mutex problemLock_;
    std::vector<std::string> problems_;  // guarded by problemLock_
    uint32_t writeFailures_ = 0;         // guarded by problemLock_
};

// True when url is the calendar URL of a user of server (not marked removed);
// that user's Uid is then written to uid.
bool ResolveLocalUserUrl(TwScheduleServer* server, const binding::UString& url, binding::UString& uid);
// Removes the port from the calendar URL of one of server's users; any other
// URL is left as it is.
void NormalizeLocalUrl(TwScheduleServer* server, binding::UString& url);
