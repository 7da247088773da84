// The send thread of one target server: delivers the notifications posted
// to it, oldest first, one at a time, into the participants' "Interop."
// containers on that server. It connects on the first message (through the
// runtime's connection service for a peer; for the local server through an
// in-process data view, which is no remote peer's and so takes the
// interoperability login whatever its password), logs in as the
// interoperability account and keeps the data view for the following
// messages.
//
// Failures: a lost connection reconnects once at once; a failing message
// pauses the thread for RetryTimeout seconds and is tried again, up to
// NumberOfRetries pauses, then dropped with a warning. A server that cannot
// be reached, or offers no data view, counts as a refusal (as a refused
// login does) and the warning says which it was. A recipient without
// the container drops only its message; a peer of another protocol version
// drops the whole queue. Any other exception counts as a failure of the
// message and is logged: the thread never ends because of one. A message
// for a login the target does not know is done without a write.
//
// Each failure, each message given up and each delivery is also told to the
// problem sink (outside every lock), so the sender can be shown what the log
// says.
//
// Threads: any thread may Post; only the send thread removes messages. The
// queue is touched under lock_ only, and lock_ is never held while
// delivering, so posting never waits for a peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "core/dataview/TwCoreSendProtocolOptions.h"
#include "core/dataview/TwDeliveryProblem.h"
#include "core/protocols/TwCoreSendMessage.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/reference.h"
#include "platform/binding/service_manager.h"
#include "platform/binding/ustring.h"
#include "platform/osl/condition.h"
#include "platform/osl/mutex.h"
#include "platform/osl/thread.h"
#include "platform/osl/timer.h"

class TwCoreSendThread final : public osl::Thread {
public:
    static constexpr char16_t kDataViewService[] = u"kelvarn.schedule.DataView";
    static constexpr char16_t kResourcesPath[] = u"Rights.Resources";
    static constexpr char16_t kInteropPrefix[] = u"Interop.";
    static constexpr char16_t kUtcZone[] = u"UTC";

    // Makes a data view of this process's own server; empty when there is
    // none to make.
    using LocalViewSource = std::function<binding::Reference<XRemoteScheduleDataView>()>;
    // Hears what became of a message: a failure or its end (solved false),
    // or its delivery (solved true). Called on the send thread.
    using ProblemSink = std::function<void(const TwDeliveryProblem& problem, bool solved)>;
    // Reasons given to the problem sink.
    static constexpr const char* kNoRecipientText = "the server has no user of that name";
    static constexpr const char* kNoContainerText = "the recipient has no such container";
    static constexpr const char* kOtherVersionText = "the server speaks another protocol version";

    // serverUrl: "rox://host:port" of a peer, empty for this process's own
    // server. options (RetryTimeout, NumberOfRetries) is read under
    // optionsLock; both outlive the thread. password is given at the
    // interoperability login. For the own server the view comes from
    // localViews, else from the process's service manager. Start() must
    // follow. problems hears each failure and delivery.
    TwCoreSendThread(const TwCoreSendProtocolOptions* options, osl::Mutex* optionsLock, binding::UString serverUrl,
                     binding::UString password, LocalViewSource localViews = {}, ProblemSink problems = {});
    // Terminates and joins the thread; what is still queued is dropped.
    ~TwCoreSendThread() override;

    const binding::UString& GetServerUrl() const { return serverUrl_; }

    // Queues message; the thread owns it from now on.
    void Post(std::unique_ptr<TwCoreSendMessage> message);
    // Asks the thread to stop and wakes it from any wait.
    void Terminate() override;
    // The retry timer's expiry: sending may go on.
    void OnRetryTimer();

    size_t GetQueuedCount() const;
    // Successful connects so far.
    uint32_t GetConnectCount() const;

protected:
    void Run() override;

private:
    enum class Outcome { kDone, kNoRecipient, kDropOne, kDropAll, kFailed, kRefused };

    // Connects and logs in, replacing connection and data view; raises what
    // the peer raises, AccessDeniedException when no data view came.
    void Connect();
    // One attempt at the first message; raises what the peer raises (a
    // refusal of the item itself as DeliveryRefused). False when the target
    // has no user of the URL's login.
    bool DeliverOnce(const TwCoreSendMessage& message);
    // Attempts with the failure table; never raises.
    Outcome Deliver(const TwCoreSendMessage& message);
    // The first message failed: pause for a retry, or drop it past the retries.
    void OnSendFailure(const std::string& why);
    // Tells the problem sink, when there is one.
    void Tell(const TwCoreSendMessage& message, const std::string& why, bool givenUp, uint16_t retryTimeout) const;
    void TellDelivered(const TwCoreSendMessage& message) const;
    // Removes the first message and hands it over (the queue may not be empty).
    std::unique_ptr<TwCoreSendMessage> TakeFirst();
    // Removes and deletes the first message (the queue may not be empty).
    void RemoveFirstLocked();
    void Warn(const std::string& text) const;

    const TwCoreSendProtocolOptions* const options_;
    osl::Mutex* const optionsLock_;
    const binding::UString serverUrl_;
    const binding::UString password_;
    const LocalViewSource localViews_;
    const ProblemSink problems_;

    // Send thread only.
    binding::Reference<binding::XConnection> connection_;
    binding::Reference<binding::XInstanceProvider> peer_;
    binding::Reference<XRemoteScheduleDataView> view_;
    // Why the recipient's server refused the item of the last kRefused.
    std::string refusal_;

    mutable osl::Mutex lock_;
    std::deque<std::unique_ptr<TwCoreSendMessage>> queue_;  // guarded by lock_
    osl::Condition queueNotEmpty_;
    osl::Condition retryReady_;
    uint32_t connects_ = 0;  // guarded by lock_
    // Last member: destroyed first, its expiry touches retryReady_.
    std::unique_ptr<osl::Timer> retryTimer_;
};
