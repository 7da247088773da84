/*
 * Turns queued schedule changes into mail. Enqueue stores an entry and arms a timer, the timer
 * wakes the sender thread, and SendQueued takes the whole queue as one batch. Entries held or
 * refused by their gates leave the batch, the rest are grouped by item and receiver, SendOne
 * merges each group as far as its methods allow, and FileMessage puts the result in the out-box.
 * Without an out-box the batch returns to the queue. Lock guards queue, options and local server
 * and is not held while filing; runLock_ admits one run at a time and is taken before Lock.
 */
#include "core/protocols/TwProtocolProvider.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwDeliveryGate.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/items/TwParticipant.h"
#include "core/items/TwProtocolEvent.h"
#include "core/items/TwProtocolTask.h"
#include "core/items/TwScheduleItem.h"
#include "core/protocols/ComposeNotificationMessage.h"
#include "core/protocols/DescribeDeliveryProblem.h"
#include "core/protocols/MailDeliveryNote.h"
#include "core/protocols/TwMailSenderThread.h"
#include "core/protocols/TwWriteContainer.h"
#include "core/remote/TwPropertySet.h"
#include "core/values/TwResId.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/immortal.h"
#include "platform/binding/service_manager.h"
#include "platform/mail/mail_system.h"
#include "platform/mail/mime.h"
#include "platform/mail/smtp_delivery.h"
#include "platform/tools/diagnostics.h"
#include "platform/tools/ref.h"

namespace {

using binding::Any;
using binding::Reference;
using binding::UString;
using binding::XInterface;

constexpr char kComponent[] = "mail sender";
constexpr char16_t kMailScheme[] = u"mailto";
constexpr uint8_t kByValue = 1;
constexpr uint8_t kNoEmptyPart = 1;
constexpr uint8_t kTranslate = 1;
// A run that found no messaging system waits at least this long to retry.
constexpr std::chrono::seconds kMinRetry{1};
// How soon a run looks again at notifications whose change was not yet
// known to be stored.
constexpr std::chrono::milliseconds kHeldRecheck{50};

void Warn(const std::string& text) { tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, text); }

// Folds only A to Z, so "MailTo" equals "mailto" whatever the locale, and any other character must
// match exactly.
bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

TwScheduleItem* AsItem(TwObject* object) { return dynamic_cast<TwScheduleItem*>(object); }

// The calendar URL of a participant; nothing when it has none.
std::optional<UString> KeyOf(const TwParticipant& p) {
    if (!p.ResourceUid.IsSet()) return std::nullopt;
    return *p.ResourceUid.Get();
}

// Null for no participant as well as for two or more, so a reply without exactly one replier is
// not merged.
const TwParticipant* OnlyParticipant(const TwScheduleItem& item) {
    if (item.Participants.Count() != 1) return nullptr;
    return TwStructAt<TwParticipant>(item.Participants, 0);
}

// Writes through a property set wrapped around the object. SendOne calls it repeatedly on one
// item, so a later entry's values land over those of the earlier ones. The set is a plain pointer
// into row and must not be used after row goes.
void ApplyValues(TwObject& object, const binding::Sequence& values) {
    Reference<binding::XPropertyAccessor> row;
    TwPropertySet::GetWrapper(row, static_cast<XInterface*>(nullptr), &object, 0);
    TwPropertySet* set = TwPropertySet::CastTo(row.get());
    if (set == nullptr) throw binding::RbSystemException(u"the item has no property set");
    set->SetPropertyValues(values, kByValue);
}

// A reply merges into the one before only when both come from the same
// single participant; a participant without a calendar URL matches nobody.
bool SameSingleReplier(const TwObject& item, const binding::Sequence& values) {
    // The values go onto a copy, because a reply from another participant must leave the item
    // being merged as it was.
    const TwObject::Ptr copy = item.Clone();
    ApplyValues(*copy, values);
    const TwScheduleItem* before = dynamic_cast<const TwScheduleItem*>(&item);
    const TwScheduleItem* after = dynamic_cast<const TwScheduleItem*>(copy.get());
    if (before == nullptr || after == nullptr) return false;
    const TwParticipant* a = OnlyParticipant(*before);
    const TwParticipant* b = OnlyParticipant(*after);
    if (a == nullptr || b == nullptr) return false;
    const auto ka = KeyOf(*a), kb = KeyOf(*b);
    return ka && kb && *ka == *kb;
}

Any StringAny(const UString& text) {
    Any a;
    a.SetString(text);
    return a;
}

// Failures end here as a warning. FileMessage relies on that when it disposes a message while
// another exception is on its way out.
void DisposeObject(XInterface* object) noexcept {
    if (object == nullptr) return;
    try {
        const auto component = binding::QueryInterfaceAs<binding::XComponent>(object, binding::keys::kXComponent);
        if (component) component->dispose();
    } catch (const std::exception& e) {
        Warn(std::string("disposing a mail object failed: ") + e.what());
    }
}

}  // namespace

// The code tables are read without the GUI lock: the resource manager is
// read-only once loaded. The provider does not listen to the process's
// service manager, which has no shutdown of its own here: the program that
// registers the provider disposes it at its end, which sends what is queued.
TwProtocolProvider::TwProtocolProvider()
    : timer_(std::make_unique<osl::Timer>([this] { WakeSender(); })),
      CodeTables(std::make_unique<TwResourceCodeTableSet>(TwResId(TwResourceCodeTableSet::kCoreCodeTables))) {
    // Started in the body, after the timer and the code tables exist, since the thread may enter
    // RunSender at once.
    SenderThread = std::make_unique<TwMailSenderThread>(this);
    if (!SenderThread->Start()) throw binding::RbSystemException(u"the mail sender thread could not be started");
}

// The order matters: the timer goes first, so that it wakes nobody any more, then the thread,
// whose destructor terminates and joins it. The last send therefore runs without a timer, which is
// why every place that arms it tests timer_ first.
TwProtocolProvider::~TwProtocolProvider() {
    {
        // Under Lock: the last send below may want to re-arm it.
        osl::Guard guard(Lock);
        // The timer's callback only sets Wakeup and takes no Lock, so it cannot be waiting for the
        // Lock held here.
        timer_.reset();
    }
    // The thread sends once more after it is asked to stop.
    SenderThread.reset();
    // The thread has been joined, so entries that are still queued have no run left to take them.
    osl::Guard guard(Lock);
    if (!Queue.empty()) {
        Warn(std::to_string(Queue.size()) + " queued notification(s) dropped: the messaging system could not be reached");
    }
}

binding::RemoteObject* TwProtocolProvider::castTo(const binding::ClassRecord* record) {
    return record == nullptr ? this : RemoteObject::castTo(record);
}

const binding::ClassRecord* TwProtocolProvider::GetStaticClassInfo() {
    static binding::detail::Immortal<const binding::ClassRecord> record(binding::ClassRecord{
        u"TwProtocolProvider",
        binding::RemoteObject::StaticClassRecord(),
        {GetXScheduleSendProtocolRoxType(), binding::XPropertyBatchType(), binding::XEventListenerType()},
        [] {
            // The temporary from Make lives until the end of the whole expression, so the object
            // is still held while the Reference is built from its plain pointer.
            return Reference<XInterface>(static_cast<XScheduleSendProtocol*>(tools::Make<TwProtocolProvider>().get()));
        }});
    return record.get();
}

// Each interface is a separate base with its own address within the object, so the cast to exactly
// the requested one must come before Set.
bool TwProtocolProvider::queryInterface(binding::InterfaceKey key, Reference<XInterface>& out) {
    if (key == GetRikXScheduleSendProtocol()) {
        out.Set(static_cast<XScheduleSendProtocol*>(this));
        return true;
    }
    if (key == binding::keys::kXPropertyBatch) {
        out.Set(static_cast<binding::XPropertyBatch*>(this));
        return true;
    }
    if (key == binding::keys::kXEventListener) {
        out.Set(static_cast<binding::XEventListener*>(this));
        return true;
    }
    return RemoteObject::queryInterface(key, out);
}

// Accepts a URL only when it names one bare mailbox; address is written on success alone. The
// scheme compares without regard to case and slashes after the colon are skipped.
// GetWriteContainer asks this before a container is made, and FileMessage asks again, since
// Enqueue does not check its URL.
bool TwProtocolProvider::MailAddressOf(const UString& url, std::string& address) {
    const std::u16string_view text = url.View();
    const size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos || !EqualsIgnoringAsciiCase(text.substr(0, colon), kMailScheme)) {
        return false;
    }
    std::u16string_view rest = text.substr(colon + 1);
    while (!rest.empty() && rest.front() == u'/') rest.remove_prefix(1);
    // A second recipient, a header or query, an escape or a display name.
    for (char16_t c : rest) {
        if (c <= u' ' || c >= 0x7F || c == u'?' || c == u'&' || c == u',' || c == u';' || c == u'%' || c == u'<' ||
            c == u'>' || c == u'"' || c == u'(' || c == u')' || c == u'\\' || c == u':') {
            return false;
        }
    }
    // The loop let only the characters 0x21 to 0x7E through, so narrowing loses nothing. The
    // parsed address must equal the input exactly: had the parser dropped or rewritten a part, the
    // mail would go to something other than what the URL says.
    const std::string candidate = binding::Narrow(UString(rest));
    mail::Mailbox box;
    std::string why;
    if (!mail::ParseMailbox(candidate, box, why) || !box.name.empty() || box.address != candidate) return false;
    address = candidate;
    return true;
}

void TwProtocolProvider::GetWriteContainer(Reference<XScheduleWriteContainer>& out, const UString& url,
                                           const UString& container) {
    // Cleared first, so out stays empty when sending is disabled, the provider is disposed or the
    // URL is not one mailbox. The caller has to test for that, as none of these raises an
    // exception here.
    out.Clear();
    osl::Guard guard(Lock);
    if (Options.Enable == 0 || IsDisposed()) return;
    std::string address;
    if (!MailAddressOf(url, address)) return;
    out.Set(static_cast<XScheduleWriteContainer*>(tools::Make<TwWriteContainer>(
        Reference<XInterface>(static_cast<XScheduleSendProtocol*>(this)), this, url, container).get()));
}

binding::Sequence TwProtocolProvider::GetValues() {
    osl::Guard guard(Lock);
    return TwPropertySet::ReadValues(Lock, &Options);
}

// A new ChangeCollectTimeout does not move a timer that is already armed; it counts from the next
// arming.
void TwProtocolProvider::SetValues(const binding::Sequence& values) {
    osl::Guard guard(Lock);
    TwPropertySet::WriteValues(Lock, &Options, values);
}

// Sends on the calling thread without waiting for the timer. runLock_ keeps this apart from a run
// of the sender thread.
void TwProtocolProvider::disposing(const binding::EventObject&) { SendQueued(); }

// Sends before letting the server go, because the run needs it for its data view and for telling
// senders about failures.
void TwProtocolProvider::OnDispose() {
    SendQueued();
    SetLocalServer({});
}

void TwProtocolProvider::SetDefaultSender(std::string address) {
    osl::Guard guard(Lock);
    defaultSender_ = std::move(address);
}

void TwProtocolProvider::SetLocalServer(tools::Ref<TwScheduleServer> server) {
    // Declared before the two guards, so it is destroyed after them, which is what gives the old
    // server its release outside both locks.
    tools::Ref<TwScheduleServer> old;
    // Waits for a run in progress, so the server does not change between two messages of one
    // batch. SendQueued takes the two locks in the same order; the reverse could deadlock.
    std::lock_guard<std::mutex> run(runLock_);
    osl::Guard guard(Lock);
    old = std::move(localServer_);
    // A disposed provider takes no new server, otherwise one set late would be kept until the
    // destructor.
    localServer_ = IsDisposed() ? tools::Ref<TwScheduleServer>() : std::move(server);
    // What the SMTP server makes of this server's mail goes to its senders.
    if (localServer_) {
        // The listener holds its own reference, so the server lives at least until the listener is
        // replaced or cleared.
        mail::SetDeliveryListener([kept = localServer_](const mail::DeliveryOutcome& outcome) {
            KeepMailDeliveryOutcome(kept->GetDeliveryProblems(), outcome);
        });
    } else if (old) {
        // Cleared only when this provider had a server before; one that never had any leaves the
        // listener alone.
        mail::SetDeliveryListener({});
    }
    // old goes after both locks: a server's last release may take a while.
}

// The server is copied under Lock and attached outside it. An empty result is no failure of the
// run: the messages are then composed without a view.
Reference<XRemoteScheduleDataView> TwProtocolProvider::MakeLocalView() {
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(Lock);
        server = localServer_;
    }
    if (!server) return {};
    const tools::Ref<TwDataView> view = tools::Make<TwDataView>();
    try {
        view->Attach(server.get());
    } catch (const std::exception& e) {
        Warn(std::string("no data view converts the times of this run's notifications: ") + e.what());
        return {};
    }
    return Reference<XRemoteScheduleDataView>(static_cast<XRemoteScheduleDataView*>(view.get()));
}

// Leaves out a batch that a run has taken, until that run puts entries back.
size_t TwProtocolProvider::GetQueuedCount() const {
    osl::Guard guard(Lock);
    return Queue.size();
}

void TwProtocolProvider::Enqueue(const UString& url, const UString& container, uint16_t method, const UString& uid,
                                 const binding::Sequence& values) {
    Enqueue(url, container, method, uid, std::make_shared<const binding::Sequence>(values));
}

void TwProtocolProvider::Enqueue(const UString& url, const UString& container, uint16_t method, const UString& uid,
                                 std::shared_ptr<const binding::Sequence> values) {
    auto entry = std::make_unique<TwMailQueueEntry>();
    entry->Method = method;
    // Keeps the rule that Values is never null; merging and describing an entry dereference it
    // without a test.
    entry->Values = values ? std::move(values) : std::make_shared<const binding::Sequence>();
    entry->Url = url;
    entry->Container = container;
    entry->Uid = uid;
    // The gate current at the time of the write travels with the entry, and KeepHeld asks it at
    // each run.
    entry->Gate = TwDeliveryGate::Current();
    osl::Guard guard(Lock);
    Queue.push_back(std::move(entry));
    const auto now = std::chrono::steady_clock::now();
    // Marks when the waiting began, so later writes leave it alone. SendQueued clears it when it
    // takes the queue.
    if (!oldestQueued_) oldestQueued_ = now;
    ArmLocked(now);
}

// Each write moves the send to a full ChangeCollectTimeout from now, but not past kMaxDelayFactor
// times that timeout after the oldest entry. With a timeout of 10 seconds and an oldest entry 4
// seconds old, the candidates are 10 seconds from now and kMaxDelayFactor * 10 - 4, and the
// earlier wins. Needs Lock held.
void TwProtocolProvider::ArmLocked(std::chrono::steady_clock::time_point now) {
    const std::chrono::seconds collect(Options.ChangeCollectTimeout);
    auto due = now + collect;
    // Writes that never pause must not hold the mail back for ever.
    if (oldestQueued_) due = std::min(due, *oldestQueued_ + kMaxDelayFactor * collect);
    // A cap that has already passed gives a negative wait, which becomes zero: the timer is due at
    // once.
    if (timer_) timer_->Arm(std::max(std::chrono::steady_clock::duration::zero(), due - now));
}

// Called by the timer and by the thread's Terminate. It must stay free of Lock, since the
// destructor drops the timer while holding it.
void TwProtocolProvider::WakeSender() { Wakeup.Set(); }

void TwProtocolProvider::RunSender(TwMailSenderThread& thread) {
    while (thread.Schedule()) {
        Wakeup.Wait();
        // Reset comes before the send: a wake-up that arrives while sending stays set and brings
        // another round, whereas resetting afterwards would lose it.
        Wakeup.Reset();
        SendQueued();
    }
}

// The server is copied under Lock and the report made outside it. Without a local server only the
// log hears of the problem.
void TwProtocolProvider::TellSender(const TwMailQueueEntry& entry, const std::string& why, bool givenUp,
                                    uint16_t retry) {
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(Lock);
        server = localServer_;
    }
    if (!server) return;
    TwDeliveryProblem problem =
        DescribeDeliveryProblem(*entry.Values, entry.Container, entry.Method, entry.Uid, entry.Url);
    problem.Reason = binding::Wide(why);
    problem.GivenUp = givenUp;
    problem.RetryTimeout = retry;
    problem.Attempts = 1;
    server->GetDeliveryProblems().Report(std::move(problem));
}

// Describes the entry the same way as TellSender, so the sender, item and recipient used for
// clearing are those an earlier report of this entry was made with.
void TwProtocolProvider::ClearTold(const TwMailQueueEntry& entry) {
    tools::Ref<TwScheduleServer> server;
    {
        osl::Guard guard(Lock);
        server = localServer_;
    }
    if (!server) return;
    const TwDeliveryProblem problem =
        DescribeDeliveryProblem(*entry.Values, entry.Container, entry.Method, entry.Uid, entry.Url);
    server->GetDeliveryProblems().Clear(problem.SenderUrl, problem.ItemUid, problem.Recipient);
}

// Puts the whole batch back after a run without an out-box. The senders are told first, because
// moving the entries into the queue leaves null pointers in the batch.
void TwProtocolProvider::KeepForNextRun(Batch& batch, const std::string& why) {
    Warn("the messaging system cannot be reached (" + why + "); " + std::to_string(batch.size()) +
         " notification(s) kept for the next run");
    uint16_t retry = 0;
    {
        osl::Guard guard(Lock);
        // A timeout of 0 would retry without pause, so the wait is at least kMinRetry: 0 becomes 1
        // second, while 90 stays 90. The value told to the sender is capped at what 16 bits hold.
        const auto wait = std::max<std::chrono::seconds>(std::chrono::seconds(Options.ChangeCollectTimeout), kMinRetry);
        retry = static_cast<uint16_t>(std::min<std::chrono::seconds::rep>(wait.count(), UINT16_MAX));
    }
    for (const std::unique_ptr<TwMailQueueEntry>& entry : batch) {
        TellSender(*entry, "the messaging system cannot be reached: " + why, false, retry);
    }
    osl::Guard guard(Lock);
    // Back at the front, since anything queued during the run is newer and merging lets later
    // values win.
    Queue.insert(Queue.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    batch.clear();
    const auto now = std::chrono::steady_clock::now();
    // The waiting starts afresh. With the old time kept, a long outage would leave the cap of
    // ArmLocked in the past, and each new write would start a run at once.
    oldestQueued_ = now;
    const std::chrono::seconds collect(Options.ChangeCollectTimeout);
    if (timer_) timer_->Arm(std::max<std::chrono::steady_clock::duration>(collect, kMinRetry));
}

// Sorts the batch by gate: refused entries are erased, waiting ones and those behind them return
// to the queue, and what stays in batch may be sent now.
void TwProtocolProvider::KeepHeld(Batch& batch) {
    Batch held;
    for (auto it = batch.begin(); it != batch.end();) {
        TwMailQueueEntry& entry = **it;
        // Read once, so both tests below judge the same state even if the gate settles meanwhile.
        // An entry without a gate counts as stored.
        const TwDeliveryGate::State state = entry.Gate ? entry.Gate->GetState() : TwDeliveryGate::State::kStored;
        if (state == TwDeliveryGate::State::kRefused) {
            tools::Diagnose(tools::DiagnosticLevel::kInfo, kComponent,
                            "the notification about " + binding::Narrow(entry.Uid) + " to " +
                                binding::Narrow(entry.Url) + " is not sent: the change that made it was not stored");
            it = batch.erase(it);
            continue;
        }
        // What follows a held one about the same item and receiver waits behind it.
        const bool behind = std::any_of(held.begin(), held.end(), [&](const std::unique_ptr<TwMailQueueEntry>& h) {
            return h->Uid == entry.Uid && h->Url == entry.Url;
        });
        // Say two changes of one item to one receiver are queued, the first waiting and the second
        // stored. Sending the second now would let the older values go out after the newer ones,
        // so both are held. A refused first one is erased and holds nothing back.
        if (state == TwDeliveryGate::State::kWaiting || behind) {
            held.push_back(std::move(*it));
            it = batch.erase(it);
            continue;
        }
        // The entry is known to be stored, so if KeepForNextRun puts it back, the next run need
        // not ask again.
        entry.Gate.reset();
        ++it;
    }
    if (held.empty()) return;
    osl::Guard guard(Lock);
    // In front of newer entries. If KeepForNextRun returns the rest of the batch afterwards, that
    // lands before these, which keeps the order: once an entry is held, all later ones of its item
    // and receiver are too.
    Queue.insert(Queue.begin(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
    if (!oldestQueued_) oldestQueued_ = std::chrono::steady_clock::now();
    // A commit settles within moments: looked at again soon.
    if (timer_) timer_->Arm(kHeldRecheck);
}

// Runs on the sender thread or on the thread that disposes. runLock_ is held to the end, but Lock
// only while the queue is swapped out, so Enqueue need not wait for the mail system.
void TwProtocolProvider::SendQueued() {
    std::lock_guard<std::mutex> run(runLock_);
    Batch batch;
    UString serverName;
    {
        osl::Guard guard(Lock);
        if (Queue.empty()) return;
        batch.swap(Queue);
        oldestQueued_.reset();
        serverName = Options.ServerName;
    }
    KeepHeld(batch);
    // Everything was held or refused, so no out-box is opened.
    if (batch.empty()) return;

    Reference<XInterface> outBoxObject;
    // Holds the reason that applies if the next step yields nothing; it moves on with the steps,
    // and an exception puts its own text in place.
    std::string why = "no messaging service";
    try {
        const auto system = mail::QueryMailSystem(
            binding::ServiceManager::Instance().CreateInstance(mail::kSystemService).get());
        if (system) {
            why = "no out-box";
            UString folderUrl = u"file://" + system->getTemporaryFolder();
            if (!folderUrl.View().ends_with(u'/')) folderUrl = folderUrl + UString(u"/");
            if (const auto folder = system->openFolder(folderUrl)) outBoxObject = folder->createContent(mail::kOutBoxType);
        }
    } catch (const std::exception& e) {
        why = e.what();
        outBoxObject.Clear();
    }
    // An object that offers no folder interface is treated like a missing out-box: the batch is
    // kept, not dropped.
    const auto outBox = mail::QueryFolder(outBoxObject.get());
    if (!outBox) {
        KeepForNextRun(batch, why);
        return;
    }
    // An empty ServerName sets nothing, so the out-box keeps the servers it has.
    if (!serverName.IsEmpty()) {
        const auto properties = binding::QueryInterfaceAs<binding::XPropertyAccessor>(
            outBoxObject.get(), binding::keys::kXPropertyAccessor);
        if (properties) {
            binding::Sequence servers(binding::NamedValueType(), 1);
            servers.Element<binding::NamedValue>(0) = binding::NamedValue{UString(mail::kSmtpServerKind), StringAny(serverName)};
            Any value;
            value.SetSequence(servers);
            properties->SetPropertyValue(mail::kSendServerNames, value);
        }
    }
    {
        // Entries about the same item and receiver are merged; they are
        // found by key, so a batch costs its length, not its square.
        std::unordered_map<std::u16string, Group> groups;
        std::vector<Group*> groupOf(batch.size());
        for (size_t i = 0; i < batch.size(); ++i) {
            // Each part is preceded by its length, so different pairs cannot give one key: "a" and
            // "bc" make "1:a2:bc", "ab" and "c" make "2:ab1:c", while plain joining would make
            // "abc" of both.
            std::u16string key;
            for (const UString* part : {&batch[i]->Uid, &batch[i]->Url}) {
                const std::string length = std::to_string(part->View().size());
                key.append(length.begin(), length.end());
                key += u':';
                key += part->View();
            }
            Group& group = groups[std::move(key)];
            group.members.push_back(i);
            // The pointer stays valid while more groups are added, since an unordered_map keeps
            // its elements in place when it rehashes.
            groupOf[i] = &group;
        }
        const Reference<XRemoteScheduleDataView> view = MakeLocalView();
        // Messages go out in the order of their heads. Take a group with members 0, 2 and 3: if
        // the call at 0 merges entry 2, next points to entry 3, so index 2 is passed over and
        // index 3 heads a second message.
        for (size_t i = 0; i < batch.size(); ++i) {
            Group& group = *groupOf[i];
            // Entries before the group's next were sent with an earlier head.
            if (group.next < group.members.size() && group.members[group.next] == i) SendOne(batch, group, outBox, view.get());
        }
    }
    DisposeObject(outBoxObject.get());
}

// Sends one message made of the group's next entry and as many followers as can be merged into it.
// Whether it succeeds or fails with a standard exception, group.next ends up past the head, so no
// entry is tried twice in a run.
void TwProtocolProvider::SendOne(const Batch& batch, Group& group, const Reference<mail::XFolder>& outBox,
                                 XRemoteScheduleDataView* view) {
    size_t at = group.next;
    const TwMailQueueEntry& head = *batch[group.members[at++]];
    try {
        TwObjectClass* cls = head.Container == UString(kEventsContainer) ? TwProtocolEvent::Class()
                                                                         : TwProtocolTask::Class();
        // Starts from a clone, so the class's shared default object is not changed by the values.
        const TwObject::Ptr item = cls->GetDefaultObject()->Clone();
        ApplyValues(*item, *head.Values);
        uint16_t method = head.Method;
        // A cancel is merged and then closes the message. Request, request, cancel, request gives
        // one cancel with the values of the first three laid over each other, and the fourth entry
        // heads a message of its own.
        for (; at < group.members.size(); ++at) {
            const TwMailQueueEntry& entry = *batch[group.members[at]];
            if (method == TwSendKind::kCancel) break;
            if (method == TwSendKind::kReply && !SameSingleReplier(*item, *entry.Values)) break;
            ApplyValues(*item, *entry.Values);
            if (entry.Method == TwSendKind::kCancel) method = TwSendKind::kCancel;
        }
        group.next = at;
        FileMessage(*item, head, method, outBox, view);
        ClearTold(head);
    } catch (const std::exception& e) {
        // An entry that could not be merged heads a message of its own.
        group.next = at;
        Warn("the notification about " + binding::Narrow(head.Uid) + " to " + binding::Narrow(head.Url) +
             " was dropped: " + e.what());
        // Given up with no retry time: unlike a missing out-box, a failure here does not return
        // the message to the queue.
        TellSender(head, std::string("the message could not be filed for sending: ") + e.what(), true, 0);
    }
}

// Raises on any failure and leaves it to SendOne to drop the message. object holds the merged
// values, while head supplies receiver, container and item.
void TwProtocolProvider::FileMessage(TwObject& object, const TwMailQueueEntry& head, uint16_t method,
                                     const Reference<mail::XFolder>& outBox, XRemoteScheduleDataView* view) {
    TwScheduleItem* item = AsItem(&object);
    if (item == nullptr) throw binding::RbSystemException(u"not a schedule item");
    std::string receiver;
    if (!MailAddressOf(head.Url, receiver)) throw binding::IllegalArgumentException(u"not one mailbox", 0);

    // The sender as the distribution wrote it: the replying participant or
    // the owner, each with the address of its user record.
    const TwParticipant* from = &item->Owner;
    if (method == TwSendKind::kReply) {
        // A reply without participants has no sender; it goes on with an empty key and no address.
        from = item->Participants.Count() > 0 ? TwStructAt<TwParticipant>(item->Participants, 0) : nullptr;
    }
    std::string sender;
    UString senderKey;
    if (from != nullptr) {
        if (auto key = KeyOf(*from)) senderKey = *key;
        const std::string address = binding::Narrow(from->Address);
        mail::Mailbox box;
        std::string why;
        // An address with a display name, or one that does not parse, is not used; the message
        // still goes, after a warning.
        if (!address.empty() && mail::ParseMailbox(address, box, why) && box.name.empty()) {
            sender = box.address;
        } else if (!address.empty()) {
            Warn("the sender address of the notification about " + binding::Narrow(head.Uid) +
                 " is not one mailbox; it goes without one");
        }
    }
    // The sender's own address is what the recipient answers; without one
    // the mail still needs a From and an envelope sender: the server's.
    std::string fromAddress = sender;
    // The default stands in for From only. sender stays empty, so neither the Reply-To nor the
    // sender URL points to the server's address.
    if (fromAddress.empty()) {
        bool tell = false;
        {
            osl::Guard guard(Lock);
            fromAddress = defaultSender_;
            tell = fromAddress.empty() && !toldNoSender_;
            // Tested and set under one Lock, so the warning appears once in the provider's life
            // and not for each message.
            if (tell) toldNoSender_ = true;
        }
        if (tell) {
            Warn("the notification about " + binding::Narrow(head.Uid) +
                 " has no sender address, so it goes without a From and with an empty envelope sender, which "
                 "mail servers may refuse; set SmtpEnvelopeSender in twserver.conf");
        }
    }
    const UString senderUrl = sender.empty() ? UString() : UString(u"mailto:") + binding::Wide(sender);

    Reference<binding::XPropertyAccessor> message;
    ComposeNotificationMessage(message, outBox, object, head.Container, method, kNoEmptyPart, senderKey, senderUrl,
                               head.Url, kTranslate, CodeTables.get(), view);
    if (!message) throw binding::RbSystemException(u"the message could not be made");
    message->SetPropertyValue(mail::kMessageTo, StringAny(binding::Wide(receiver)));
    if (!fromAddress.empty()) message->SetPropertyValue(mail::kMessageFrom, StringAny(binding::Wide(fromAddress)));
    if (!sender.empty()) message->SetPropertyValue(mail::kMessageReplyTo, StringAny(binding::Wide(sender)));
    const UString title = UString(u"<!>") + TwResId(kTitleResource).LoadUString() + UString(u": ") + item->Title;
    message->SetPropertyValue(mail::kTitle, StringAny(title));
    // What the SMTP server makes of it is told to the sender from this.
    const std::string note = FormatMailDeliveryNote(
        DescribeDeliveryProblem(*head.Values, head.Container, head.Method, head.Uid, head.Url));
    // Built from the head's own values and method, not the merged ones, as TellSender and
    // ClearTold do, so a later outcome concerns the same sender, item and recipient as their
    // reports.
    if (!note.empty()) message->SetPropertyValue(mail::kMessageNote, StringAny(binding::Wide(note)));
    const auto command = mail::QueryCommandProcessor(message.get());
    if (!command) throw binding::RbSystemException(u"the message cannot be filed");
    try {
        command->execute(mail::kInsertCommand, Any());
    } catch (...) {
        // The message object was made but not filed, so it is disposed here as well before the
        // exception goes on to SendOne.
        DisposeObject(message.get());
        throw;
    }
    DisposeObject(message.get());
}
