// The send thread of one target server: delivers the notifications posted
// to it into the participants' "Interop." containers on that server. It
// connects on the first message (through the runtime's connection service
// for a peer; for the local server through an in-process data view, which
// is no remote peer's and so takes the interoperability login whatever its
// password), logs in as the interoperability account and keeps the data
// view for the following messages.
//
// Each message has its own clock: it is tried when posted, and after a
// failure again RetryTimeout seconds later, up to NumberOfRetries times,
// then given up with a warning; a message waiting for its time holds no
// other back, except a later one about the same item to the same calendar,
// which keeps its place behind it. A server that cannot be reached (or
// offers no data view, or refuses the login) fails every message that is
// due then, each counted on its own; once one goes through, the server is
// back and every waiting message is tried at once. A lost connection
// reconnects once at once. A recipient without the container drops only
// its message; a peer of another protocol version drops the whole queue.
// Any other exception counts as a failure of the message and is logged:
// the thread never ends because of one. A message for a login the target
// does not know is given up without a write. A delivery after failures is
// logged.
//
// With a send queue on disk each message is stored there before Post
// returns, its failures are written back, and it leaves the folder only
// when delivered or given up; what is left at a stop is taken up at the
// next start (Resume). Without one the messages live in memory only.
//
// A message posted while its change may still be refused (a gate, see
// TwDeliveryGate) is held: written as held, never tried, and holding back
// the later ones about its item and calendar, until its gate settles. Then
// its file is confirmed and it goes as any other, or, its change refused,
// it is dropped with an informational line and nobody is told (its writer
// was).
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
#include <optional>
#include <string>
#include <vector>

#include "core/dataview/TwCoreSendProtocolOptions.h"
#include "core/dataview/TwDeliveryProblem.h"
#include "core/protocols/TwCoreSendMessage.h"
#include "core/protocols/TwSendQueue.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/reference.h"
#include "platform/binding/service_manager.h"
#include "platform/binding/ustring.h"
#include "platform/osl/condition.h"
#include "platform/osl/mutex.h"
#include "platform/osl/thread.h"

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
    // follow. problems hears each failure and delivery. queue, when given,
    // outlives the thread and keeps its messages on disk.
    TwCoreSendThread(const TwCoreSendProtocolOptions* options, osl::Mutex* optionsLock, binding::UString serverUrl,
                     binding::UString password, LocalViewSource localViews = {}, ProblemSink problems = {},
                     const TwSendQueue* queue = nullptr);
    // Terminates and joins the thread; what is still queued stays in the
    // send queue for the next start, or is dropped with a warning naming
    // each message when it lives in memory only.
    ~TwCoreSendThread() override;

    const binding::UString& GetServerUrl() const { return serverUrl_; }

    // Stores message in the send queue (a failure is logged and the
    // message kept in memory) and queues it, held while its Gate waits; the
    // thread owns it from now on.
    void Post(std::unique_ptr<TwCoreSendMessage> message);
    // Queues a message read back from the send queue (its File set); one
    // that failed before is told to the problem sink as waiting.
    void Resume(std::unique_ptr<TwCoreSendMessage> message);
    // Asks the thread to stop and wakes it from any wait.
    void Terminate() override;

    size_t GetQueuedCount() const;
    // Successful connects so far.
    uint32_t GetConnectCount() const;

protected:
    void Run() override;

private:
    enum class Outcome { kDone, kNoRecipient, kDropOne, kDropAll, kFailed, kUnreachable, kRefused };

    // Connects and logs in, replacing connection and data view; raises what
    // the peer raises, AccessDeniedException when no data view came.
    void Connect();
    // One attempt at message; raises what the peer raises (a refusal of
    // the item itself as DeliveryRefused). False when the target has no
    // user of the URL's login.
    bool DeliverOnce(const TwCoreSendMessage& message);
    // Attempts with the failure table; never raises. why: the failure.
    Outcome Deliver(const TwCoreSendMessage& message, std::string& why);
    // The first message that is due by now and waits behind no earlier
    // one of its item and calendar; null with wait set to the time until
    // the next is due (empty: none waits). Needs lock_ held.
    TwCoreSendMessage* NextDueLocked(std::chrono::steady_clock::time_point now,
                                     std::optional<std::chrono::steady_clock::duration>& wait) const;
    // Every message due by now, in queue order. Needs lock_ held.
    std::vector<TwCoreSendMessage*> AllDueLocked(std::chrono::steady_clock::time_point now) const;
    // message failed: wait for a retry, or give it up past the retries.
    void OnSendFailure(TwCoreSendMessage& message, const std::string& why);
    // Ends message: told as given up for why, its file moved to failed/.
    void GiveUp(TwCoreSendMessage& message, const std::string& why);
    // Takes message out of the queue (and its file out of the folder).
    std::unique_ptr<TwCoreSendMessage> Take(const TwCoreSendMessage& message);
    // Lets the held messages whose change is stored go (their files
    // confirmed), and drops those whose change was refused.
    void SettleHeld();
    // Whether a held message's gate has settled. Needs lock_ held.
    bool AnyHeldSettledLocked() const;
    // Tells the problem sink, when there is one.
    void Tell(const TwCoreSendMessage& message, const std::string& why, bool givenUp, uint16_t retryTimeout) const;
    void TellDelivered(const TwCoreSendMessage& message) const;
    void Warn(const std::string& text) const;
    void Inform(const std::string& text) const;

    const TwCoreSendProtocolOptions* const options_;
    osl::Mutex* const optionsLock_;
    const binding::UString serverUrl_;
    const binding::UString password_;
    const LocalViewSource localViews_;
    const ProblemSink problems_;
    const TwSendQueue* const queue_;

    // Send thread only.
    binding::Reference<binding::XConnection> connection_;
    binding::Reference<binding::XInstanceProvider> peer_;
    binding::Reference<XRemoteScheduleDataView> view_;
    // Why the recipient's server refused the item of the last kRefused.
    std::string refusal_;

    mutable osl::Mutex lock_;
    std::deque<std::unique_ptr<TwCoreSendMessage>> messages_;  // guarded by lock_
    // Set by a post, by Terminate and by a held message's gate as it
    // settles (which may outlive the thread): the thread looks at the
    // queue again.
    std::shared_ptr<osl::Condition> wake_ = std::make_shared<osl::Condition>();
    uint32_t connects_ = 0;  // guarded by lock_
};
