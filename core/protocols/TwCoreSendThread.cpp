#include "core/protocols/TwCoreSendThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <string_view>
#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwScheduleServer.h"
#include "core/items/TwParticipant.h"
#include "core/protocols/DescribeDeliveryProblem.h"
#include "core/protocols/MapValuesToItemClass.h"
#include "core/remote/TwScheduleUrl.h"
#include "core/remote/XScheduleWriteContainer.h"
#include "core/values/TwLibraryServices.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/tools/diagnostics.h"

namespace {

using binding::Reference;
using binding::UString;

constexpr char kComponent[] = "core send thread";
constexpr uint16_t kEqual = 2;
// Messages a stop names one by one in the log when they are lost.
constexpr size_t kMaxNamedAtStop = 20;
// Longest single wait of the thread; it looks at the queue again after it.
constexpr int64_t kMaxWaitMs = 3600 * 1000;

// The change type a method becomes at the target; 0: nothing is sent.
uint16_t ChangeTypeOf(uint16_t method) {
    switch (method) {
        case TwSendKind::kRequest: return 2;
        case TwSendKind::kReply: return 6;
        case TwSendKind::kCancel: return 1;
        default: return 0;
    }
}

std::string Describe(const TwCoreSendMessage& message) {
    return "message " + std::to_string(message.Method) + " about " + binding::Narrow(message.Uid) + " to " +
           binding::Narrow(message.Url);
}

// The recipient's server took the login but refused the item: sent again,
// it is refused again, and it would hold up every message behind it.
struct DeliveryRefused {
    std::string why;
};

TwDeliveryProblem ProblemOf(const TwCoreSendMessage& message) {
    TwDeliveryProblem problem =
        DescribeDeliveryProblem(*message.Values, message.Container, message.Method, message.Uid, message.Url);
    problem.Attempts = message.Attempts;
    return problem;
}

}  // namespace

TwCoreSendThread::TwCoreSendThread(const TwCoreSendProtocolOptions* options, osl::Mutex* optionsLock,
                                   UString serverUrl, UString password, LocalViewSource localViews,
                                   ProblemSink problems, const TwSendQueue* queue)
    : options_(options),
      optionsLock_(optionsLock),
      serverUrl_(std::move(serverUrl)),
      password_(std::move(password)),
      localViews_(std::move(localViews)),
      problems_(std::move(problems)),
      queue_(queue) {}

TwCoreSendThread::~TwCoreSendThread() {
    Terminate();
    (void)Join();
    osl::Guard guard(lock_);
    size_t kept = 0;
    std::string lost;
    size_t lostCount = 0;
    for (const auto& message : messages_) {
        if (!message->File.empty()) {
            ++kept;
            continue;
        }
        // Named, so the operator can tell the senders what was lost.
        if (++lostCount <= kMaxNamedAtStop) {
            lost += "; " + Describe(*message) + " from " + binding::Narrow(ProblemOf(*message).SenderUrl);
        }
    }
    if (kept > 0) {
        Inform(std::to_string(kept) + " notification(s) wait in the send queue for the next start");
    }
    if (lostCount > 0) {
        Warn(std::to_string(lostCount) + " notification(s) not delivered: the send thread stopped" + lost +
             (lostCount > kMaxNamedAtStop ? "; and " + std::to_string(lostCount - kMaxNamedAtStop) + " more" : ""));
    }
}

void TwCoreSendThread::Warn(const std::string& text) const {
    const std::string where = serverUrl_.IsEmpty() ? std::string("this server") : binding::Narrow(serverUrl_);
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, where + ": " + text);
}

void TwCoreSendThread::Inform(const std::string& text) const {
    const std::string where = serverUrl_.IsEmpty() ? std::string("this server") : binding::Narrow(serverUrl_);
    tools::Diagnose(tools::DiagnosticLevel::kInfo, kComponent, where + ": " + text);
}

void TwCoreSendThread::Post(std::unique_ptr<TwCoreSendMessage> message) {
    if (!message) return;
    message->File.clear();
    if (message->Gate) {
        const TwDeliveryGate::State state = message->Gate->GetState();
        if (state == TwDeliveryGate::State::kRefused) return;
        if (state == TwDeliveryGate::State::kStored) message->Gate.reset();
    }
    if (queue_ != nullptr) {
        std::string name, why;
        // On disk before its change can be durable: held until it is.
        const bool written =
            message->Gate ? queue_->WriteHeld(*message, name, why) : queue_->Write(*message, name, why);
        if (written) {
            message->File = std::move(name);
        } else {
            Warn(Describe(*message) + " is kept in memory only, a restart loses it: " + why);
        }
    }
    if (message->Gate) {
        message->Gate->OnSettled([wake = std::weak_ptr<osl::Condition>(wake_)] {
            if (const std::shared_ptr<osl::Condition> condition = wake.lock()) condition->Set();
        });
    }
    message->Due = std::chrono::steady_clock::now();
    osl::Guard guard(lock_);
    messages_.push_back(std::move(message));
    wake_->Set();
}

void TwCoreSendThread::Resume(std::unique_ptr<TwCoreSendMessage> message) {
    if (!message) return;
    message->Due = std::chrono::steady_clock::now();
    if (message->Attempts > 0) {
        uint16_t timeout = 0;
        {
            osl::Guard guard(*optionsLock_);
            timeout = options_->RetryTimeout;
        }
        // Shown again at once: the sender's list went with the restart.
        Tell(*message, binding::Narrow(message->Reason), false, timeout);
    }
    osl::Guard guard(lock_);
    messages_.push_back(std::move(message));
    wake_->Set();
}

void TwCoreSendThread::Terminate() {
    osl::Thread::Terminate();
    wake_->Set();
}

size_t TwCoreSendThread::GetQueuedCount() const {
    osl::Guard guard(lock_);
    return messages_.size();
}

uint32_t TwCoreSendThread::GetConnectCount() const {
    osl::Guard guard(lock_);
    return connects_;
}

namespace {

// Walks messages in order, handing each that is the first about its item and
// calendar to visit (order matters there: an invitation before its cancel).
// A message held for its change's commit is no item's first to go, and
// holds back those behind it.
template <typename Visit>
void ForEachFirstOfItsItem(const std::deque<std::unique_ptr<TwCoreSendMessage>>& messages, Visit visit) {
    std::set<std::pair<std::u16string_view, std::u16string_view>> seen;
    for (const auto& message : messages) {
        if (!seen.emplace(message->Uid.View(), message->Url.View()).second) continue;
        if (message->Gate) continue;
        if (!visit(*message)) return;
    }
}

}  // namespace

TwCoreSendMessage* TwCoreSendThread::NextDueLocked(std::chrono::steady_clock::time_point now,
                                                   std::optional<std::chrono::steady_clock::duration>& wait) const {
    wait.reset();
    TwCoreSendMessage* due = nullptr;
    ForEachFirstOfItsItem(messages_, [&](TwCoreSendMessage& message) {
        if (message.Due <= now) {
            due = &message;
            return false;
        }
        if (!wait || message.Due - now < *wait) wait = message.Due - now;
        return true;
    });
    return due;
}

std::vector<TwCoreSendMessage*> TwCoreSendThread::AllDueLocked(std::chrono::steady_clock::time_point now) const {
    std::vector<TwCoreSendMessage*> due;
    ForEachFirstOfItsItem(messages_, [&](TwCoreSendMessage& message) {
        if (message.Due <= now) due.push_back(&message);
        return true;
    });
    return due;
}

void TwCoreSendThread::Run() {
    // A server that could not be reached: once it is, every waiting
    // message goes at once instead of at its own next try.
    bool serverDown = false;
    while (Schedule()) {
        TwCoreSendMessage* next = nullptr;
        std::optional<std::chrono::steady_clock::duration> wait;
        SettleHeld();
        {
            osl::Guard guard(lock_);
            next = NextDueLocked(std::chrono::steady_clock::now(), wait);
            // A gate settles before it wakes: one settled since SettleHeld
            // is seen here, and the wake is kept.
            if (next == nullptr && !AnyHeldSettledLocked()) wake_->Reset();
        }
        if (next == nullptr) {
            // Terminate sets its flag before it wakes: a wake taken back
            // above is seen here.
            if (!Schedule()) break;
            std::optional<uint32_t> ms;
            if (wait) {
                const auto millis = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
                ms = static_cast<uint32_t>(std::clamp<int64_t>(millis, 1, kMaxWaitMs));
            }
            (void)wake_->Wait(ms);
            continue;
        }
        // Only this thread removes messages, so next stays valid.
        std::string why;
        switch (Deliver(*next, why)) {
            case Outcome::kDone: {
                TellDelivered(*next);
                if (next->Attempts > 0) {
                    Inform(Describe(*next) + " delivered after " + std::to_string(next->Attempts) +
                           " failed attempt(s)");
                }
                (void)Take(*next);
                if (serverDown) {
                    serverDown = false;
                    const auto now = std::chrono::steady_clock::now();
                    osl::Guard guard(lock_);
                    for (const auto& message : messages_) message->Due = std::min(message->Due, now);
                }
                break;
            }
            case Outcome::kNoRecipient:
                GiveUp(*next, kNoRecipientText);
                break;
            case Outcome::kDropOne:
                GiveUp(*next, kNoContainerText);
                break;
            case Outcome::kDropAll: {
                std::vector<TwCoreSendMessage*> all;
                {
                    osl::Guard guard(lock_);
                    for (const auto& message : messages_) {
                        if (!message->Gate) all.push_back(message.get());
                    }
                }
                Warn("the server speaks another protocol version; " + std::to_string(all.size()) +
                     " queued notification(s) dropped");
                for (TwCoreSendMessage* message : all) GiveUp(*message, kOtherVersionText);
                break;
            }
            case Outcome::kRefused:
                // Sent again it would be refused again.
                ++next->Attempts;
                Warn(Describe(*next) + " refused by the recipient's server: " + refusal_);
                GiveUp(*next, refusal_);
                break;
            case Outcome::kFailed:
                OnSendFailure(*next, why);
                break;
            case Outcome::kUnreachable: {
                // Every message due now would meet the same server: each
                // counts the failure on its own.
                serverDown = true;
                std::vector<TwCoreSendMessage*> due;
                {
                    osl::Guard guard(lock_);
                    due = AllDueLocked(std::chrono::steady_clock::now());
                }
                if (std::find(due.begin(), due.end(), next) == due.end()) due.insert(due.begin(), next);
                for (TwCoreSendMessage* message : due) OnSendFailure(*message, why);
                break;
            }
        }
    }
    // On this thread: a local data view holds its server, which may go next.
    view_.Clear();
    peer_.Clear();
    connection_.Clear();
}

std::unique_ptr<TwCoreSendMessage> TwCoreSendThread::Take(const TwCoreSendMessage& message) {
    std::unique_ptr<TwCoreSendMessage> taken;
    {
        osl::Guard guard(lock_);
        const auto it = std::find_if(messages_.begin(), messages_.end(),
                                     [&](const std::unique_ptr<TwCoreSendMessage>& m) { return m.get() == &message; });
        if (it == messages_.end()) return nullptr;
        taken = std::move(*it);
        messages_.erase(it);
    }
    std::string why;
    if (queue_ != nullptr && !taken->File.empty() && TwSendQueue::IsHeldName(taken->File)) {
        // Held: a restart weighs it against the storage again.
        if (!queue_->Discard(taken->File, why)) Warn(Describe(*taken) + ": " + why);
    } else if (queue_ != nullptr && !taken->File.empty() && !queue_->Remove(taken->File, why)) {
        Warn(Describe(*taken) + " is done but stays in the send queue (" + why + "); a restart sends it again");
    }
    return taken;
}

bool TwCoreSendThread::AnyHeldSettledLocked() const {
    return std::any_of(messages_.begin(), messages_.end(), [](const std::unique_ptr<TwCoreSendMessage>& m) {
        return m->Gate && m->Gate->GetState() != TwDeliveryGate::State::kWaiting;
    });
}

void TwCoreSendThread::SettleHeld() {
    std::vector<TwCoreSendMessage*> stored;
    std::vector<TwCoreSendMessage*> refused;
    {
        osl::Guard guard(lock_);
        for (const auto& message : messages_) {
            if (!message->Gate) continue;
            const TwDeliveryGate::State state = message->Gate->GetState();
            if (state == TwDeliveryGate::State::kStored) stored.push_back(message.get());
            if (state == TwDeliveryGate::State::kRefused) refused.push_back(message.get());
        }
    }
    // Only this thread removes messages, or changes a posted one's file.
    for (TwCoreSendMessage* message : stored) {
        std::string name, why;
        if (queue_ != nullptr && !message->File.empty()) {
            if (queue_->Confirm(message->File, name, why)) {
                message->File = std::move(name);
            } else {
                Warn(Describe(*message) + " stays held in the send queue (" + why + ")");
            }
        }
        osl::Guard guard(lock_);
        message->Gate.reset();
    }
    for (TwCoreSendMessage* message : refused) {
        Inform(Describe(*message) + " is not sent: the change that made it was not stored");
        (void)Take(*message);
    }
}

void TwCoreSendThread::GiveUp(TwCoreSendMessage& message, const std::string& why) {
    std::string error;
    if (queue_ != nullptr && !message.File.empty()) {
        if (queue_->MoveToFailed(message.File, Describe(message) + ": " + why, error)) {
            message.File.clear();
        } else {
            Warn(Describe(message) + " could not be set aside (" + error + ")");
        }
    }
    const std::unique_ptr<TwCoreSendMessage> taken = Take(message);
    if (taken) Tell(*taken, why, true, 0);
}

void TwCoreSendThread::Tell(const TwCoreSendMessage& message, const std::string& why, bool givenUp,
                            uint16_t retryTimeout) const {
    if (!problems_) return;
    TwDeliveryProblem problem = ProblemOf(message);
    problem.Reason = binding::Wide(why);
    problem.GivenUp = givenUp;
    problem.RetryTimeout = retryTimeout;
    problems_(problem, false);
}

void TwCoreSendThread::TellDelivered(const TwCoreSendMessage& message) const {
    if (problems_) problems_(ProblemOf(message), true);
}

TwCoreSendThread::Outcome TwCoreSendThread::Deliver(const TwCoreSendMessage& message, std::string& why) {
    bool reconnect = !view_;
    for (;;) {
        const bool connected = reconnect;
        // A failure before the login is done is the server's, not the message's.
        bool connecting = reconnect;
        try {
            if (reconnect) Connect();
            connecting = false;
            return DeliverOnce(message) ? Outcome::kDone : Outcome::kNoRecipient;
        } catch (const DeliveryRefused& refused) {
            refusal_ = refused.why;
            return Outcome::kRefused;
        } catch (const binding::IncompatibleProtocolException&) {
            return Outcome::kDropAll;
        } catch (const binding::ContainerNotExistsException&) {
            Warn(Describe(message) + " dropped: " + kNoContainerText);
            return Outcome::kDropOne;
        } catch (const binding::AccessDeniedException& e) {
            // The peer's refusals carry no text; ours say what was missing.
            why = *e.what() != '\0' ? std::string(e.what()) : std::string("access denied");
        } catch (const binding::RbSystemException& e) {
            if (!connected) {
                // A connection that worked before: once more on a new one.
                reconnect = true;
                continue;
            }
            why = e.what();
        } catch (const std::exception& e) {
            // Let out of the thread it would end the server: a failed attempt like the rest.
            why = std::string("unexpected failure: ") + e.what();
        } catch (...) {
            why = "unexpected failure";
        }
        return connecting ? Outcome::kUnreachable : Outcome::kFailed;
    }
}

void TwCoreSendThread::Connect() {
    // Nothing of an earlier connection is used once this one is asked for.
    view_.Clear();
    Reference<binding::XInterface> object;
    Reference<binding::XConnection> connection;
    Reference<binding::XInstanceProvider> peer;
    const char16_t* missing = u"no data view of this server";
    if (serverUrl_.IsEmpty()) {
        if (localViews_) object = Reference<binding::XInterface>(localViews_().get());
        if (!object) object = binding::ServiceManager::Instance().CreateInstance(UString(kDataViewService));
    } else {
        connection = binding::QueryConnection(
            binding::ServiceManager::Instance().CreateInstance(UString(binding::kConnectionService)).get());
        missing = u"the server could not be reached";
        if (connection && connection->connect(serverUrl_, UString(), UString())) {
            LoadTwwLibrary();
            missing = u"the server offers no data view";
            peer = connection->getInstanceProvider();
            if (peer) object = peer->getInstance(UString(kDataViewService));
        }
    }
    Reference<XRemoteScheduleDataView> view;
    QueryXRemoteScheduleDataView(view, object.get());
    if (!view) throw binding::AccessDeniedException(UString(missing));
    view->loginByUid(UString(TwScheduleServer::kInteroperabilityUid), password_);
    view->setTimeZone(UString(kUtcZone));
    if (auto* local = binding::CastTo<TwDataView>(view.get())) local->SetInteroperability(true);
    // The old connection goes only now that the new one works.
    connection_ = std::move(connection);
    peer_ = std::move(peer);
    view_ = std::move(view);
    osl::Guard guard(lock_);
    ++connects_;
}

bool TwCoreSendThread::DeliverOnce(const TwCoreSendMessage& message) {
    UString host, port, user, path;
    if (!ParseScheduleUrl(message.Url, host, port, user, path)) return true;
    // A URL without a user names nobody: the anonymous record's login is
    // empty too, and it takes no deliveries.
    if (user.IsEmpty()) {
        Warn(Describe(message) + " not delivered: " + kNoRecipientText);
        return false;
    }

    TwPropertySetQuery byLogin;
    byLogin.Type = 2;
    if (TwPropertyQuery* term = byLogin.Query.Append()) {
        term->PropertyName = UString(u"Login");
        term->Operator = kEqual;
        InsertUString(term->Value, user);
    }
    TwPropertyNameList names;
    names.Append()->PropertyName = UString(u"Uid");
    TwPropertySetUpdateList found;
    view_->query(found, UString(kResourcesPath), UString(), byLogin, names);
    UString recipient;
    const TwValueHolder* uid = found.Count() > 0 ? FindPropertyValueByName(found.At(0)->Values, UString(u"Uid")) : nullptr;
    if (uid == nullptr || !ExtractUString(*uid, recipient) || recipient.IsEmpty()) {
        Warn(Describe(message) + " not delivered: " + kNoRecipientText);
        return false;
    }

    const uint16_t type = ChangeTypeOf(message.Method);
    if (type == 0) return true;
    TwPropertySetUpdateList changes;
    TwPropertySetUpdate* change = changes.Append();
    change->Uid = message.Uid;
    MapValuesToItemClass(*message.Values, message.Container, change->Values);
    change->Type = type;
    try {
        view_->updateContainer(UString(kInteropPrefix) + message.Container, recipient, changes);
    } catch (const binding::AccessDeniedException& e) {
        throw DeliveryRefused{*e.what() != '\0' ? std::string(e.what()) : std::string("access denied")};
    } catch (const binding::InvalidValueException& e) {
        // A value the target takes from nobody (more participants than it
        // allows, say): sent again it is refused again.
        throw DeliveryRefused{e.what()};
    }
    return true;
}

void TwCoreSendThread::OnSendFailure(TwCoreSendMessage& message, const std::string& why) {
    uint16_t retries = 0;
    uint16_t timeout = 0;
    {
        osl::Guard guard(*optionsLock_);
        retries = options_->NumberOfRetries;
        timeout = options_->RetryTimeout;
    }
    const uint32_t before = message.Attempts++;
    if (before >= retries) {
        Warn(Describe(message) + " dropped after " + std::to_string(message.Attempts) + " failed attempt(s): " + why);
        GiveUp(message, why);
        return;
    }
    Warn(Describe(message) + " failed (" + why + "); trying again in " + std::to_string(timeout) + " s");
    message.Reason = binding::Wide(why);
    {
        osl::Guard guard(lock_);
        message.Due = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    }
    std::string error;
    if (queue_ != nullptr && !message.File.empty() && !queue_->Rewrite(message.File, message, error)) {
        // The message still waits; a restart would count from the last stored attempt.
        Warn(Describe(message) + ": its failure could not be stored (" + error + ")");
    }
    Tell(message, why, false, timeout);
}
