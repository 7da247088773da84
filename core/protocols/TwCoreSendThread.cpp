#include "core/protocols/TwCoreSendThread.h"

#include <chrono>
#include <exception>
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
        DescribeDeliveryProblem(message.Values, message.Container, message.Method, message.Uid, message.Url);
    problem.Attempts = message.Attempts;
    return problem;
}

}  // namespace

TwCoreSendThread::TwCoreSendThread(const TwCoreSendProtocolOptions* options, osl::Mutex* optionsLock,
                                   UString serverUrl, UString password, LocalViewSource localViews,
                                   ProblemSink problems)
    : options_(options),
      optionsLock_(optionsLock),
      serverUrl_(std::move(serverUrl)),
      password_(std::move(password)),
      localViews_(std::move(localViews)),
      problems_(std::move(problems)),
      retryTimer_(std::make_unique<osl::Timer>([this] { OnRetryTimer(); })) {
    retryReady_.Set();
}

TwCoreSendThread::~TwCoreSendThread() {
    Terminate();
    (void)Join();
    retryTimer_.reset();
    osl::Guard guard(lock_);
    if (!queue_.empty()) {
        Warn(std::to_string(queue_.size()) + " notification(s) not delivered: the send thread stopped");
    }
}

void TwCoreSendThread::Warn(const std::string& text) const {
    const std::string where = serverUrl_.IsEmpty() ? std::string("this server") : binding::Narrow(serverUrl_);
    tools::Diagnose(tools::DiagnosticLevel::kWarning, kComponent, where + ": " + text);
}

void TwCoreSendThread::Post(std::unique_ptr<TwCoreSendMessage> message) {
    if (!message) return;
    osl::Guard guard(lock_);
    queue_.push_back(std::move(message));
    queueNotEmpty_.Set();
}

void TwCoreSendThread::Terminate() {
    osl::Thread::Terminate();
    queueNotEmpty_.Set();
    retryReady_.Set();
}

void TwCoreSendThread::OnRetryTimer() { retryReady_.Set(); }

size_t TwCoreSendThread::GetQueuedCount() const {
    osl::Guard guard(lock_);
    return queue_.size();
}

uint32_t TwCoreSendThread::GetConnectCount() const {
    osl::Guard guard(lock_);
    return connects_;
}

void TwCoreSendThread::Run() {
    while (Schedule()) {
        queueNotEmpty_.Wait();
        if (!Schedule()) break;
        retryReady_.Wait();
        if (!Schedule()) break;
        const TwCoreSendMessage* first = nullptr;
        {
            osl::Guard guard(lock_);
            if (queue_.empty()) {
                queueNotEmpty_.Reset();
                continue;
            }
            first = queue_.front().get();
        }
        // Only this thread removes messages, so first stays valid.
        switch (Deliver(*first)) {
            case Outcome::kDone: {
                TellDelivered(*first);
                osl::Guard guard(lock_);
                RemoveFirstLocked();
                break;
            }
            case Outcome::kNoRecipient:
                Tell(*TakeFirst(), kNoRecipientText, true, 0);
                break;
            case Outcome::kDropOne:
                Tell(*TakeFirst(), kNoContainerText, true, 0);
                break;
            case Outcome::kDropAll: {
                std::deque<std::unique_ptr<TwCoreSendMessage>> dropped;
                {
                    osl::Guard guard(lock_);
                    dropped.swap(queue_);
                    queueNotEmpty_.Reset();
                }
                Warn("the server speaks another protocol version; " + std::to_string(dropped.size()) +
                     " queued notification(s) dropped");
                for (const auto& message : dropped) Tell(*message, kOtherVersionText, true, 0);
                break;
            }
            case Outcome::kRefused: {
                std::unique_ptr<TwCoreSendMessage> refused = TakeFirst();
                ++refused->Attempts;
                Warn(Describe(*refused) + " refused by the recipient's server: " + refusal_);
                Tell(*refused, refusal_, true, 0);
                break;
            }
            case Outcome::kFailed:
                break;
        }
    }
    // On this thread: a local data view holds its server, which may go next.
    view_.Clear();
    peer_.Clear();
    connection_.Clear();
}

std::unique_ptr<TwCoreSendMessage> TwCoreSendThread::TakeFirst() {
    osl::Guard guard(lock_);
    std::unique_ptr<TwCoreSendMessage> first = std::move(queue_.front());
    RemoveFirstLocked();
    return first;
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

void TwCoreSendThread::RemoveFirstLocked() {
    if (!queue_.empty()) queue_.pop_front();
    if (queue_.empty()) queueNotEmpty_.Reset();
}

TwCoreSendThread::Outcome TwCoreSendThread::Deliver(const TwCoreSendMessage& message) {
    bool reconnect = !view_;
    for (;;) {
        const bool connected = reconnect;
        try {
            if (reconnect) Connect();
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
            OnSendFailure(*e.what() != '\0' ? std::string(e.what()) : std::string("access denied"));
            return Outcome::kFailed;
        } catch (const binding::RbSystemException& e) {
            if (!connected) {
                // A connection that worked before: once more on a new one.
                reconnect = true;
                continue;
            }
            OnSendFailure(e.what());
            return Outcome::kFailed;
        } catch (const std::exception& e) {
            // Let out of the thread it would end the server: a failed attempt like the rest.
            OnSendFailure(std::string("unexpected failure: ") + e.what());
            return Outcome::kFailed;
        } catch (...) {
            OnSendFailure("unexpected failure");
            return Outcome::kFailed;
        }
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
    MapValuesToItemClass(message.Values, message.Container, change->Values);
    change->Type = type;
    try {
        view_->updateContainer(UString(kInteropPrefix) + message.Container, recipient, changes);
    } catch (const binding::AccessDeniedException& e) {
        throw DeliveryRefused{*e.what() != '\0' ? std::string(e.what()) : std::string("access denied")};
    }
    return true;
}

void TwCoreSendThread::OnSendFailure(const std::string& why) {
    uint16_t retries = 0;
    uint16_t timeout = 0;
    {
        osl::Guard guard(*optionsLock_);
        retries = options_->NumberOfRetries;
        timeout = options_->RetryTimeout;
    }
    std::unique_ptr<TwCoreSendMessage> dropped;
    const TwCoreSendMessage* retried = nullptr;
    {
        osl::Guard guard(lock_);
        if (queue_.empty()) return;
        TwCoreSendMessage& first = *queue_.front();
        const uint32_t before = first.Attempts++;
        if (before < retries) {
            Warn(Describe(first) + " failed (" + why + "); trying again in " + std::to_string(timeout) + " s");
            // Reset before arming: an expiry right away must not be lost.
            retryReady_.Reset();
            retryTimer_->Arm(std::chrono::seconds(timeout));
            retried = &first;
        } else {
            Warn(Describe(first) + " dropped after " + std::to_string(first.Attempts) + " failed attempt(s): " + why);
            dropped = std::move(queue_.front());
            RemoveFirstLocked();
        }
    }
    // Only this thread removes messages, so retried stays valid.
    if (retried != nullptr) Tell(*retried, why, false, timeout);
    if (dropped) Tell(*dropped, why, true, 0);
}
