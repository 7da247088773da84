// The mail send protocol: the provider behind the service
// "kelvarn.one.schedule.ScheduleSendProtocol.mailto". The server's
// distribution opens a write container per receiver and container and
// writes each change into it; a write only queues and (re)arms a one-shot
// timer. When no write has come for ChangeCollectTimeout seconds (and at the
// latest kMaxDelayFactor times that after the oldest queued write) the
// sender thread takes the whole queue, merges writes about the same item and
// receiver, composes one notification per group and files it into an
// out-box of the messaging system, which spools and delivers it. A write
// whose change may still be refused (TwDeliveryGate) waits until it is
// stored, and a refused change sends no mail.
//
// Invariants: an entry leaves Queue only in SendQueued, which takes every
// entry under Lock, so each is sent by one run; a run that cannot reach the
// messaging system puts its batch back in front, in order; Lock is never
// held while a message is composed or filed. Each message goes to the one
// mailbox of its mailto URL and nowhere else; From and Reply-To come from
// the item's owner or replying participant as the distribution wrote them.
//
// The item's times in the HTML part are converted through an in-process data
// view of the local server (SetLocalServer), made for each run: the
// process's service "kelvarn.schedule.DataView" may give views that serve
// peers, which convert nothing before their login.
//
// Reachable in-process only: the server's broker offers no service but the
// data view.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/dataview/TwEMailSendProtocolOptions.h"
#include "core/protocols/TwMailQueueEntry.h"
#include "core/remote/TwResourceCodeTableSet.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/remote/XScheduleSendProtocol.h"
#include "platform/binding/property_set.h"
#include "platform/binding/remote_object.h"
#include "platform/mail/mail_system.h"
#include "platform/osl/condition.h"
#include "platform/osl/mutex.h"
#include "platform/osl/timer.h"
#include "platform/tools/ref.h"

class TwMailSenderThread;
class TwObject;
class TwScheduleServer;

class TwProtocolProvider final : public binding::RemoteObject,
                                 public XScheduleSendProtocol,
                                 public binding::XPropertyBatch,
                                 public binding::XEventListener {
public:
    static constexpr char16_t kImplementationName[] = u"kelvarn.schedule.ScheduleSendProtocol.mailto.V10";
    static constexpr char16_t kServiceName[] = u"kelvarn.one.schedule.ScheduleSendProtocol.mailto";
    static constexpr uint16_t kTitleResource = 1200;
    // Steady writes postpone sending at most this many collect times.
    static constexpr uint32_t kMaxDelayFactor = 10;

    TwProtocolProvider();
    ~TwProtocolProvider() override;

    // The class record "TwProtocolProvider", whose creator makes a provider.
    static const binding::ClassRecord* GetStaticClassInfo();
    static const binding::ClassRecord* StaticClassRecord() { return GetStaticClassInfo(); }
    const binding::ClassRecord* GetClassRecord() const noexcept override { return GetStaticClassInfo(); }
    // A null record gives the provider, so that binding::ClassRecordOf
    // answers GetStaticClassInfo; any other record is the base's cast.
    binding::RemoteObject* castTo(const binding::ClassRecord* record) override;

    bool queryInterface(binding::InterfaceKey key, binding::Reference<binding::XInterface>& out) override;

    // Empty when mail is disabled, the provider is disposed or url is not a
    // mailto URL of exactly one mailbox.
    void GetWriteContainer(binding::Reference<XScheduleWriteContainer>& out, const binding::UString& url,
                           const binding::UString& container) override;

    // The options as binding::PropertyValue records (by value).
    binding::Sequence GetValues() override;
    // Sets the named options; unknown names are skipped. ChangeCollectTimeout
    // applies from the next write, Enable from the next GetWriteContainer.
    void SetValues(const binding::Sequence& values) override;

    // Whatever is being shut down: send what is queued now.
    void disposing(const binding::EventObject& event) override;

    // Queues a write; values are kept shared with the caller's other writes.
    void Enqueue(const binding::UString& url, const binding::UString& container, uint16_t method,
                 const binding::UString& uid, std::shared_ptr<const binding::Sequence> values);
    void Enqueue(const binding::UString& url, const binding::UString& container, uint16_t method,
                 const binding::UString& uid, const binding::Sequence& values);
    // The timer's expiry: wakes the sender thread.
    void WakeSender();
    // The sender thread's body.
    void RunSender(TwMailSenderThread& thread);
    // Sends everything queued, on the calling thread.
    void SendQueued();

    size_t GetQueuedCount() const;

    // The server whose items this provider mails about: each run converts
    // their times through an in-process data view of it. Null (the default,
    // and after dispose) leaves them to the process's data view service. A
    // run in progress ends before the server is let go of.
    void SetLocalServer(tools::Ref<TwScheduleServer> server);

    // The address a mail goes from when its sender (the organiser, or the
    // participant who answers) has none: without one such a mail has no
    // From and an empty envelope sender, which mail servers refuse.
    void SetDefaultSender(std::string address);

    // The mailbox of a mailto URL (scheme in any case, leading "/" dropped);
    // false for another scheme, several recipients, headers or a query, or
    // anything that is not one plain address. The address stays as written,
    // not lower-cased: a mail server may tell the case of a local part apart.
    static bool MailAddressOf(const binding::UString& url, std::string& address);

protected:
    // Sends what is queued before the base tells the listeners.
    void OnDispose() override;

private:
    using Batch = std::vector<std::unique_ptr<TwMailQueueEntry>>;
    // The entries of a batch about one item and receiver, in queue order;
    // those before next are sent (or merged into one sent).
    struct Group {
        std::vector<size_t> members;
        size_t next = 0;
    };

    // Arms the timer for the next send; needs Lock held.
    void ArmLocked(std::chrono::steady_clock::time_point now);
    // Puts an unsent batch back in front of Queue and tries again later.
    void KeepForNextRun(Batch& batch, const std::string& why);
    // Takes out of batch what waits for its change's commit (back in front
    // of Queue, looked at again soon) and drops what a refused change made.
    void KeepHeld(Batch& batch);
    // Composes and files the message headed by group's next entry, with
    // every later entry of group merged into it; each is looked at once.
    void SendOne(const Batch& batch, Group& group, const binding::Reference<mail::XFolder>& outBox,
                 XRemoteScheduleDataView* view);
    void FileMessage(TwObject& item, const TwMailQueueEntry& head, uint16_t method,
                     const binding::Reference<mail::XFolder>& outBox, XRemoteScheduleDataView* view);
    // A data view of the local server, attached and not logged in; empty
    // without one.
    binding::Reference<XRemoteScheduleDataView> MakeLocalView();
    // Tells the user who sent entry, through the local server's delivery
    // problems, that it was not sent: given up, or tried again in retry
    // seconds. Nothing without a local server.
    void TellSender(const TwMailQueueEntry& entry, const std::string& why, bool givenUp, uint16_t retry);
    // Takes back what was told about entry once it is filed for sending.
    void ClearTold(const TwMailQueueEntry& entry);

    // Reset first in the destructor (its expiry calls into this object);
    // guarded by Lock.
    std::unique_ptr<osl::Timer> timer_;
    std::unique_ptr<TwMailSenderThread> SenderThread;
    Batch Queue;  // guarded by Lock; oldest first
    mutable osl::Mutex Lock;
    osl::Condition Wakeup;
    TwEMailSendProtocolOptions Options;  // guarded by Lock
    std::unique_ptr<TwResourceCodeTableSet> CodeTables;
    std::optional<std::chrono::steady_clock::time_point> oldestQueued_;  // guarded by Lock
    tools::Ref<TwScheduleServer> localServer_;                          // guarded by Lock
    std::string defaultSender_;                                         // guarded by Lock
    bool toldNoSender_ = false;                                         // guarded by Lock
    // Held by each run of SendQueued, taken before Lock: letting go of the
    // local server waits for the view of a run.
    std::mutex runLock_;
};
