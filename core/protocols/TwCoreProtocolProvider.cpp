/*
 * Routes each notification to the send thread of the server its calendar URL names, starting one
 * thread per server on first use. A URL that the routing check refuses still gets a write target,
 * whose writes become delivery problems kept at the local server. Setup order matters: settings,
 * local server and OpenQueue come before ResumeQueued, and OpenQueue before the first send thread.
 * Lock guards the shared members, while threads are joined and problems kept outside it. Disposal
 * cuts late callbacks off, stops the threads and only then lets the server go.
 */
#include "core/protocols/TwCoreProtocolProvider.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "core/dataview/IsDeliveryStored.h"
#include "core/dataview/TwDataView.h"
#include "core/dataview/TwDeliveryGate.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/protocols/DescribeDeliveryProblem.h"
#include "core/protocols/MapValuesToItemClass.h"
#include "core/protocols/TwCoreProtocol.h"
#include "core/protocols/TwCoreSendThread.h"
#include "core/remote/TwPropertySet.h"
#include "core/remote/TwScheduleUrl.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

using binding::Reference;
using binding::UString;
using binding::XInterface;

constexpr char kComponent[] = "core send protocol";

void Warn(const std::string& text) { tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, text); }

}  // namespace

// Holds its lock for the whole call, so ForgetLateTells waits for a tell in progress and the
// provider cannot go in the middle of it. KeepProblem takes the provider's Lock inside this one,
// so ForgetLateTells must not be called with Lock held.
void TwCoreProtocolProvider::LateTells::Tell(const TwDeliveryProblem& problem) {
    std::lock_guard hold(lock);
    if (provider != nullptr) provider->KeepProblem(problem, false);
}

TwCoreProtocolProvider::TwCoreProtocolProvider() : lateTells_(std::make_shared<LateTells>()) {
    // The refusal callbacks share this object, not the provider, because a gate may run them after
    // the provider is gone.
    lateTells_->provider = this;
}

// Threads are moved out under Lock but stopped without it: their callbacks take Lock, and joining
// a thread that waits for it would never end. They must end here, as they hold pointers to
// Options, Lock and the queue.
TwCoreProtocolProvider::~TwCoreProtocolProvider() {
    ForgetLateTells();
    std::vector<std::shared_ptr<TwCoreSendThread>> threads;
    {
        osl::Guard guard(Lock);
        threads = std::move(SendThreads);
    }
    StopThreads(threads);
}

binding::RemoteObject* TwCoreProtocolProvider::castTo(const binding::ClassRecord* record) {
    return record == nullptr ? this : RemoteObject::castTo(record);
}

const binding::ClassRecord* TwCoreProtocolProvider::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwCoreProtocolProvider",
        binding::RemoteObject::StaticClassRecord(),
        {GetXScheduleSendProtocolRoxType(), binding::XPropertyBatchType()},
        [] {
            Reference<XInterface> made;
            CreateTwCoreProtocolProvider(made);
            return made;
        }});
    return record.get();
}

void CreateTwCoreProtocolProvider(Reference<XInterface>& out) {
    out.Clear();
    try {
        out = Reference<XInterface>(static_cast<XScheduleSendProtocol*>(tools::Make<TwCoreProtocolProvider>().get()));
    } catch (const std::bad_alloc&) {
        out.Clear();
    }
}

bool TwCoreProtocolProvider::queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) {
    if (key == GetRikXScheduleSendProtocol()) {
        out.Set(static_cast<XScheduleSendProtocol*>(this));
        return true;
    }
    if (key == binding::keys::kXPropertyBatch) {
        out.Set(static_cast<binding::XPropertyBatch*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// Routing reads the peer list anew on each call, so a change counts from the next target on;
// targets already handed out keep their thread.
void TwCoreProtocolProvider::SetSettings(const TwServerSettings& settings) {
    osl::Guard guard(Lock);
    Settings = settings;
}

void TwCoreProtocolProvider::SetLocalServer(tools::Ref<TwScheduleServer> server) {
    osl::Guard guard(Lock);
    localServer_ = disposed_ ? tools::Ref<TwScheduleServer>() : std::move(server);
}

Reference<XRemoteScheduleDataView> TwCoreProtocolProvider::MakeLocalView() {
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(Lock);
        server = localServer_;
    }
    if (!server) return {};
    const tools::Ref<TwDataView> view = tools::Make<TwDataView>();
    view->Attach(server.get());
    return Reference<XRemoteScheduleDataView>(static_cast<XRemoteScheduleDataView*>(view.get()));
}

// The copied reference keeps the server alive during the call even if OnDispose lets go of it
// meanwhile, and Lock is free while the problem list works. Without a server the problem is
// dropped.
void TwCoreProtocolProvider::KeepProblem(const TwDeliveryProblem& problem, bool solved) {
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(Lock);
        server = localServer_;
    }
    if (!server) return;
    TwDeliveryProblems& problems = server->GetDeliveryProblems();
    if (solved) {
        problems.Clear(problem.SenderUrl, problem.ItemUid, problem.Recipient);
    } else {
        problems.Report(problem);
    }
}

size_t TwCoreProtocolProvider::GetSendThreadCount() const {
    osl::Guard guard(Lock);
    return SendThreads.size();
}

bool TwCoreProtocolProvider::RouteLocked(const UString& url, UString& serverUrl, std::string& why) const {
    serverUrl = UString();
    UString host, port, user, path;
    if (!ParseScheduleUrl(url, host, port, user, path)) {
        why = "that is no calendar address";
        return false;
    }
    if (port.IsEmpty()) return true;
    // The distribution takes the port off the URLs of this server's users,
    // so one naming this server still names nobody here.
    if (localServer_ && localServer_->NamesThisServer(host, port)) {
        why = TwCoreSendThread::kNoRecipientText;
        return false;
    }
    // Tested here although GetWriteContainer tests it too, because ResumeQueued comes here
    // directly with messages queued earlier.
    if (Options.Enable == 0) {
        why = "sending to other servers is switched off";
        return false;
    }
    const std::string hostText = binding::Narrow(host), portText = binding::Narrow(port);
    if (!Settings.IsPeerServer(hostText, portText)) {
        why = "that server is not among " + std::string(TwServerSettings::kPeerServersKey);
        return false;
    }
    serverUrl = UString(u"rox://") + host + UString(u":") + port;
    return true;
}

void TwCoreProtocolProvider::GetWriteContainer(Reference<XScheduleWriteContainer>& out, const UString& url,
                                               const UString& container) {
    // Out stays empty for an address that does not parse, after disposal, for a URL with a port
    // while sending is off, and when no thread starts. An address refused by RouteLocked still
    // gets a target.
    out.Clear();
    UString host, port, user, path;
    if (!ParseScheduleUrl(url, host, port, user, path)) return;
    std::shared_ptr<TwCoreSendThread> thread;
    TwCoreProtocol::Refusal refuse;
    {
        osl::Guard guard(Lock);
        // Tested under the same Lock that guards the thread list, so no target can add a thread
        // after OnDispose has taken that list.
        if (disposed_) return;
        // Sending to other servers switched off: local calendars only.
        if (!port.IsEmpty() && Options.Enable == 0) return;
        UString serverUrl;
        std::string why;
        if (!RouteLocked(url, serverUrl, why)) {
            Warn("a notification for " + binding::Narrow(user) + " at " + binding::Narrow(host) + ":" +
                 binding::Narrow(port) + " is not sent: " + why);
            // A target all the same: what would go there is told to its
            // sender, who could not know the server is not listed; once its
            // change is stored, and never for a change refused.
            refuse = [late = lateTells_, reason = binding::Wide(why)](const TwDeliveryProblem& refused) {
                TwDeliveryProblem problem = refused;
                problem.Reason = reason;
                problem.GivenUp = true;
                problem.Attempts = 1;
                // The gate of the write being refused, read while that write runs; without one
                // there is nothing to wait for and the sender is told at once.
                const std::shared_ptr<TwDeliveryGate> gate = TwDeliveryGate::Current();
                if (!gate) {
                    late->Tell(problem);
                    return;
                }
                // A weak pointer, since a callback kept by the gate that also owned the gate would
                // keep both alive. If the gate is gone, or settled in another state than kStored,
                // nobody is told.
                gate->OnSettled([late, problem, held = std::weak_ptr<TwDeliveryGate>(gate)] {
                    const std::shared_ptr<TwDeliveryGate> settled = held.lock();
                    if (settled && settled->GetState() == TwDeliveryGate::State::kStored) late->Tell(problem);
                });
            };
        } else {
            thread = GetSendThreadLocked(serverUrl);
            if (!thread) return;
        }
    }
    out.Set(static_cast<XScheduleWriteContainer*>(
        tools::Make<TwCoreProtocol>(Reference<XInterface>(static_cast<XScheduleSendProtocol*>(this)), thread, url,
                                    container, std::move(refuse))
            .get()));
}

bool TwCoreProtocolProvider::OpenQueue(const std::string& folder, std::string& why) {
    auto queue = std::make_unique<TwSendQueue>(folder);
    if (!queue->Prepare(why)) return false;
    osl::Guard guard(Lock);
    // Send threads get the queue's address when they are made, so one made earlier would run
    // without a queue, and replacing the queue would leave them a dangling pointer.
    if (queue_ || !SendThreads.empty()) {
        why = "the send queue is opened once, before the first message";
        return false;
    }
    // Queued and held files in the order they were posted.
    pending_ = queue->List();
    const std::vector<std::string> held = queue->ListHeld();
    pending_.insert(pending_.end(), held.begin(), held.end());
    // Names compare without their ending, so a held "12.x", for instance, comes before a queued
    // "13.y"; with equal stems the stable sort leaves the queued file first.
    const auto stem = [](const std::string& name) { return std::string_view(name).substr(0, name.rfind('.')); };
    std::stable_sort(pending_.begin(), pending_.end(),
                     [&](const std::string& a, const std::string& b) { return stem(a) < stem(b); });
    queue_ = std::move(queue);
    return true;
}

bool TwCoreProtocolProvider::IsChangeStored(const TwCoreSendMessage& message) {
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(Lock);
        server = localServer_;
    }
    // Without a local server nothing can be looked up and the answer is no, which makes
    // ResumeQueued discard a held file; SetLocalServer has to come first.
    if (!server) return false;
    TwPropertyValueList typed;
    MapValuesToItemClass(*message.Values, message.Container, typed);
    return IsDeliveryStored(*server, message.Method, message.Container, message.Uid, message.Url, typed);
}

size_t TwCoreProtocolProvider::ResumeQueued() {
    std::vector<std::string> names;
    {
        osl::Guard guard(Lock);
        // The swap empties the list, so a repeated call does not send the same files twice.
        names.swap(pending_);
        if (!queue_ || disposed_) return 0;
    }
    size_t resumed = 0;
    for (const std::string& name : names) {
        auto message = std::make_unique<TwCoreSendMessage>();
        std::string why, error;
        if (!queue_->Read(name, *message, why)) {
            // The sender is told before the file moves, as TellDamaged reads it again under this
            // name.
            TellDamaged(name, why);
            if (!queue_->MoveToFailed(name, why, error)) Warn(error);
            continue;
        }
        // Held: written before its change's commit, which a crash may have
        // taken. It goes only when the storage holds that change.
        if (TwSendQueue::IsHeldName(name)) {
            const std::string what = "a queued notification about " + binding::Narrow(message->Uid) + " to " +
                                     binding::Narrow(message->Url);
            if (!IsChangeStored(*message)) {
                tools::Diagnose(tools::DiagnosticLevel::kInfo, kComponent,
                                what + " is not sent: the change that made it was not stored");
                if (!queue_->Discard(name, error)) Warn(error);
                continue;
            }
            std::string queued;
            // When confirming fails the message still goes on to its thread below, since its
            // change is known to be stored.
            if (queue_->Confirm(name, queued, error)) {
                message->File = std::move(queued);
            } else {
                Warn(what + " stays held in the send queue (" + error + ")");
            }
        }
        std::shared_ptr<TwCoreSendThread> thread;
        {
            osl::Guard guard(Lock);
            UString serverUrl;
            if (RouteLocked(message->Url, serverUrl, why)) {
                thread = GetSendThreadLocked(serverUrl);
                if (!thread) why = "no send thread could be started";
            }
        }
        if (!thread) {
            Warn("a queued notification about " + binding::Narrow(message->Uid) + " to " +
                 binding::Narrow(message->Url) + " is not sent: " + why);
            // Kept at once without a gate, and with the attempts already made, not the 1 of a
            // fresh refusal.
            TwDeliveryProblem problem = DescribeDeliveryProblem(*message->Values, message->Container, message->Method,
                                                                message->Uid, message->Url);
            problem.Reason = binding::Wide(why);
            problem.GivenUp = true;
            problem.Attempts = message->Attempts;
            KeepProblem(problem, false);
            if (!queue_->MoveToFailed(message->File, why, error)) Warn(error);
            continue;
        }
        thread->Resume(std::move(message));
        ++resumed;
    }
    if (resumed > 0) {
        tools::Diagnose(tools::DiagnosticLevel::kInfo, kComponent,
                        std::to_string(resumed) + " queued notification(s) taken up from " + queue_->GetFolder());
    }
    return resumed;
}

void TwCoreProtocolProvider::TellDamaged(const std::string& name, const std::string& why) {
    TwCoreSendMessage read;
    if (!queue_->ReadDamaged(name, read)) {
        Warn("a queued notification cannot be read and is set aside: " + why);
        return;
    }
    // Whatever of it can still be read: the sender learns that this
    // delivery will not be made.
    TwDeliveryProblem problem = DescribeDeliveryProblem(*read.Values, read.Container, read.Method, read.Uid, read.Url);
    const std::string sender =
        problem.SenderUrl.IsEmpty() ? std::string("a sender that cannot be read") : binding::Narrow(problem.SenderUrl);
    Warn("a queued notification about " + binding::Narrow(read.Uid) + " from " + sender + " to " +
         binding::Narrow(read.Url) + " cannot be read and is set aside: " + why);
    // With no sender there is no user to keep the problem for, so the log entry is all that
    // remains.
    if (problem.SenderUrl.IsEmpty()) return;
    // The detailed cause goes only to the log; the sender gets the fixed text.
    problem.Reason = binding::Wide(std::string(kDamagedText));
    problem.GivenUp = true;
    problem.Attempts = read.Attempts;
    KeepProblem(problem, false);
}

// Called with Lock held; an empty serverUrl stands for this server. URLs compare as exact text,
// and the thread handed back is shared by the targets of that server.
std::shared_ptr<TwCoreSendThread> TwCoreProtocolProvider::GetSendThreadLocked(const UString& serverUrl) {
    for (const std::shared_ptr<TwCoreSendThread>& thread : SendThreads) {
        if (thread->GetServerUrl() == serverUrl) return thread;
    }
    // Only listed peers (and this server) get the password.
    TwCoreSendThread::LocalViewSource local;
    // The threads go before the provider (dispose or destruction).
    if (serverUrl.IsEmpty()) local = [this] { return MakeLocalView(); };
    auto thread = std::make_shared<TwCoreSendThread>(
        &Options, &Lock, serverUrl, Settings.GetInteroperabilityPassword(), std::move(local),
        [this](const TwDeliveryProblem& problem, bool solved) { KeepProblem(problem, solved); }, queue_.get());
    // A thread that does not start is not listed, so the next call for this server tries again.
    if (!thread->Start()) {
        Warn("no send thread could be started for " +
             (serverUrl.IsEmpty() ? std::string("this server") : binding::Narrow(serverUrl)));
        return nullptr;
    }
    SendThreads.push_back(thread);
    return thread;
}

binding::Sequence TwCoreProtocolProvider::GetValues() {
    osl::Guard guard(Lock);
    return TwPropertySet::ReadValues(Lock, &Options);
}

void TwCoreProtocolProvider::SetValues(const binding::Sequence& values) {
    osl::Guard guard(Lock);
    // Written in place: the running threads were given the address of Options and so share the new
    // values.
    TwPropertySet::WriteValues(Lock, &Options, values);
}

void TwCoreProtocolProvider::ForgetLateTells() {
    std::lock_guard hold(lateTells_->lock);
    lateTells_->provider = nullptr;
}

void TwCoreProtocolProvider::OnDispose() {
    // Before the server goes: a late tell finds nobody.
    ForgetLateTells();
    std::vector<std::shared_ptr<TwCoreSendThread>> threads;
    {
        osl::Guard guard(Lock);
        disposed_ = true;
        threads = std::move(SendThreads);
        SendThreads.clear();
    }
    if (!threads.empty()) {
        tools::Diagnose(tools::DiagnosticLevel::kInfo, kComponent,
                        "stopping " + std::to_string(threads.size()) + " send thread(s)");
    }
    StopThreads(threads);
    // Let go of only after the threads, whose views hold it too.
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(Lock);
        // Moved into a local that outlives the guard, so if this was the last reference the server
        // is destroyed with Lock free.
        server = std::move(localServer_);
    }
}

// Every thread is told to end before the first join, so they wind down side by side: three that
// need two seconds each take about two, not six. Call it without Lock, which their callbacks need.
void TwCoreProtocolProvider::StopThreads(std::vector<std::shared_ptr<TwCoreSendThread>>& threads) {
    for (const std::shared_ptr<TwCoreSendThread>& thread : threads) thread->Terminate();
    for (const std::shared_ptr<TwCoreSendThread>& thread : threads) (void)thread->Join();
    threads.clear();
}
