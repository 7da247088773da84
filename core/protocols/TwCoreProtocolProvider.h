// The core send protocol: the provider behind the service
// "kelvarn.one.schedule.ScheduleSendProtocol.schedule". The server's
// distribution asks it for a write target per calendar URL and container;
// each target queues its writes to the send thread of the calendar's server,
// one thread per server, made on the first target for it and kept until
// dispose.
//
// Who is reached: a URL without a port names this server and is delivered
// through an in-process data view of it (SetLocalServer), so its own
// notifications need no password that peers would need. A URL with host and port is delivered
// only when that exact "host:port" is among the settings' PeerServers (no
// name is resolved); for any other no target, no thread and no connection
// is made, and the drop is logged. So a participant's URL can never make the
// server connect anywhere unlisted, the interoperability password goes only
// to listed peers, and the threads are bounded by the list.
//
// With a send queue opened (OpenQueue) every message is kept on disk until
// it is delivered or given up, and what a stop left there is sent after the
// next start (ResumeQueued), routed by the same rules as a new one; one a
// crash left held (see TwSendQueue) only when the storage holds its change.
//
// Lock_ guards the options, the settings, the thread list, the local server
// and the disposed flag; it is never held while a thread is joined (a local delivery comes
// back here through the distribution).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/dataview/TwCoreSendProtocolOptions.h"
#include "core/dataview/TwDeliveryProblem.h"
#include "core/dataview/TwServerSettings.h"
#include "core/protocols/TwSendQueue.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/remote/XScheduleSendProtocol.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/osl/mutex.h"
#include "platform/tools/ref.h"

class TwCoreSendThread;
class TwScheduleServer;

class TwCoreProtocolProvider final : public binding::RemoteObject,
                                     public XScheduleSendProtocol,
                                     public binding::XPropertyBatch {
public:
    static constexpr char16_t kImplementationName[] = u"kelvarn.schedule.ScheduleSendProtocol.tw.V10";
    static constexpr char16_t kServiceName[] = u"kelvarn.one.schedule.ScheduleSendProtocol.schedule";
    // The reason its sender is given for a queued message whose file is
    // damaged.
    static constexpr const char* kDamagedText = "its queued copy on the server was damaged and set aside";

    TwCoreProtocolProvider();
    // Terminates and joins the send threads still running.
    ~TwCoreProtocolProvider() override;

    // The class record "TwCoreProtocolProvider", whose creator makes a provider.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }
    // A null record gives the provider, so that binding::ClassRecordOf
    // answers GetStaticClassInfo; any other record is the base's cast.
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // The target for the calendar at url and its container; empty for a
    // text that is no calendar URL, after dispose, for a URL with a port
    // while Enable is false, and for a server not among the peers.
    void GetWriteContainer(binding::Reference<XScheduleWriteContainer>& out, const binding::UString& url,
                           const binding::UString& container) override;

    // The options as binding::PropertyValue records (by value).
    binding::Sequence GetValues() override;
    // Sets the named options; unknown names are skipped. The send threads
    // read RetryTimeout and NumberOfRetries at their next failure.
    void SetValues(const binding::Sequence& values) override;

    // The peers and the interoperability password; threads made later use
    // them. Until set, no peer is listed and the password is empty.
    void SetSettings(const TwServerSettings& settings);
    // The server of this process whose calendars URLs without a port name:
    // its deliveries go through an in-process data view of it. Null (the
    // default, and after dispose) leaves them to the process's service
    // "kelvarn.schedule.DataView". Every thread's failed deliveries are kept
    // among its delivery problems for their senders.
    void SetLocalServer(tools::Ref<TwScheduleServer> server);

    // Keeps the messages of the threads made from now on in folder (made
    // 0700 when missing) and notes the messages a stop left there; false
    // with why when the folder is unusable. Call before the first target
    // is asked for.
    [[nodiscard]] bool OpenQueue(const std::string& folder, std::string& why);
    // Hands the messages found by OpenQueue to their send threads, after
    // SetLocalServer so their senders see what waits; a message for a
    // server no longer among the peers, or one that cannot be read, is set
    // aside in failed/ and told (a damaged file to its sender where what is
    // left of it names one). A held one whose change the local server does
    // not hold (or with no local server to ask) is dropped. The count taken
    // up.
    size_t ResumeQueued();

    // Send threads made so far (they live until dispose).
    size_t GetSendThreadCount() const;

protected:
    // Terminates and joins every send thread, outside Lock.
    void OnDispose() override;

private:
    // Where a message to url goes: false with why (for its sender) when
    // it may not go anywhere; serverUrl empty for this server. Needs Lock held.
    bool RouteLocked(const binding::UString& url, binding::UString& serverUrl, std::string& why) const;
    // The thread of serverUrl, made and started when there is none; null
    // when it cannot be started. Needs Lock held.
    std::shared_ptr<TwCoreSendThread> GetSendThreadLocked(const binding::UString& serverUrl);
    // A data view of the local server, attached and not logged in; empty
    // without one.
    binding::Reference<XRemoteScheduleDataView> MakeLocalView();
    // A send thread's report, kept with the local server's delivery
    // problems for the sender to see; nothing without a local server.
    void KeepProblem(const TwDeliveryProblem& problem, bool solved);
    // Logs the queue file name that cannot be read for why, with its item,
    // sender and recipient where they can still be read, and tells the
    // sender it is given up.
    void TellDamaged(const std::string& name, const std::string& why);
    // Terminates and joins threads (Lock not held).
    static void StopThreads(std::vector<std::shared_ptr<TwCoreSendThread>>& threads);
    // Whether the local server holds the change that made message.
    bool IsChangeStored(const TwCoreSendMessage& message);
    void ForgetLateTells();

    // Refusals told once their change is stored, perhaps on a storage's
    // committer thread: through here, which dispose empties first, so a
    // late one finds nobody rather than a provider gone.
    struct LateTells {
        std::mutex lock;
        TwCoreProtocolProvider* provider = nullptr;  // guarded by lock
        void Tell(const TwDeliveryProblem& problem);
    };

    mutable osl::Mutex Lock;
    TwCoreSendProtocolOptions Options;                             // guarded by Lock
    TwServerSettings Settings;                                     // guarded by Lock
    std::vector<std::shared_ptr<TwCoreSendThread>> SendThreads;    // guarded by Lock
    tools::Ref<TwScheduleServer> localServer_;                     // guarded by Lock
    bool disposed_ = false;                                        // guarded by Lock
    // Set once by OpenQueue, before any thread; read by the threads.
    std::unique_ptr<TwSendQueue> queue_;
    std::vector<std::string> pending_;                             // guarded by Lock
    const std::shared_ptr<LateTells> lateTells_;
};

// A new provider in out; empty when it cannot be made.
void CreateTwCoreProtocolProvider(binding::Reference<binding::XInterface>& out);
