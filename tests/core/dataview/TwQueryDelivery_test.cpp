// The delivery of live queries' lists to listeners in other processes: a
// post returns while the listener is still busy with an earlier list, lists
// arrive in the order posted, lists waiting in a row for one listener go in
// one call up to a bound, a client's answer is awaited once a megabyte or so
// went one-way, and a listener that has gone stops nothing.
#include "core/dataview/TwQueryDelivery.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwListenerList.h"
#include "core/remote/TwScheduleRoxTypes.h"
#include "core/remote/XQueryListenerProxy.h"
#include "core/values/TwPropertyLists.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/invoker.h"
#include "platform/binding/remote_object.h"
#include "rox/RoxLimits.h"

namespace {

using binding::Reference;
using binding::UString;

// Keeps the uid of every entry it heard and the entries of each call; holds
// each call until opened
// while gated, and throws as a gone client would when told to.
class GatedListener final : public binding::RemoteObject, public XQueryListener {
public:
    bool queryInterface(binding::InterfaceKey key, Reference<binding::XInterface>& out) override {
        if (key == GetRikXQueryListener()) {
            out.Set(static_cast<XQueryListener*>(this));
            return true;
        }
        return RemoteObject::queryInterface(key, out);
    }
    void disposing(const binding::EventObject&) override {}
    void updateQuery(const TwPropertySetUpdateList& changes) override {
        std::unique_lock hold(lock_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(hold, [this] { return !gated_; });
        if (gone_) throw binding::RbSystemException(UString(u"the connection is closed"));
        for (uint16_t i = 0; i < changes.Count(); ++i) heard_.push_back(binding::Narrow(changes.At(i)->Uid));
        nice_ = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        calls_.push_back(changes.Count());
    }

    void Gate(bool closed) {
        std::lock_guard hold(lock_);
        gated_ = closed;
        changed_.notify_all();
    }
    void SetGone(bool gone) {
        std::lock_guard hold(lock_);
        gone_ = gone;
    }
    bool WaitEntered(int count) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return entered_ >= count; });
    }
    std::vector<std::string> Heard() {
        std::lock_guard hold(lock_);
        return heard_;
    }
    int Nice() {
        std::lock_guard hold(lock_);
        return nice_;
    }
    std::vector<size_t> Calls() {
        std::lock_guard hold(lock_);
        return calls_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool gated_ = false;             // guarded by lock_
    bool gone_ = false;              // guarded by lock_
    int entered_ = 0;                // guarded by lock_
    std::vector<std::string> heard_;  // guarded by lock_
    std::vector<size_t> calls_;       // guarded by lock_: the entries of each call
    int nice_ = 0;                    // guarded by lock_: of the thread of the last call
};

TwPropertySetUpdateList ListOf(const UString& uid) {
    TwPropertySetUpdateList list;
    TwContainerLayer::AppendUpdate(list, uid, TwContainerLayer::UpdateAdded);
    return list;
}

TwPropertySetUpdateList ListOf(const char16_t* uid) { return ListOf(UString(uid)); }

TEST(TwQueryDeliveryTest, APostReturnsWhileTheListenerIsBusyAndListsArriveInOrder) {
    const Reference<GatedListener> listener(new GatedListener());
    TwQueryDelivery delivery;
    listener->Gate(true);
    delivery.Post(Reference<XQueryListener>(listener.get()), ListOf(u"a"));
    ASSERT_TRUE(listener->WaitEntered(1));
    // The first list is still being taken: these posts do not wait for it.
    for (const char16_t* uid : {u"b", u"c", u"d"}) delivery.Post(Reference<XQueryListener>(listener.get()), ListOf(uid));
    EXPECT_FALSE(delivery.WaitIdle(std::chrono::milliseconds(0)));
    listener->Gate(false);
    ASSERT_TRUE(delivery.WaitIdle(std::chrono::seconds(30)));
    EXPECT_EQ(listener->Heard(), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The three that waited went together.
    EXPECT_EQ(listener->Calls(), (std::vector<size_t>{1, 3}));
    // Delivering is background work: its thread gives way to requests.
    const int ours = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    EXPECT_EQ(listener->Nice(), std::min(19, ours + TwListenerList::kLaterNiceSteps));
}

// Lists that waited for one listener go in calls of at most the bound, in
// the order posted; another listener's list between them keeps its place.
TEST(TwQueryDeliveryTest, ListsWaitingForOneListenerGoTogetherUpToTheBoundInOrder) {
    const Reference<GatedListener> first(new GatedListener());
    const Reference<GatedListener> second(new GatedListener());
    TwQueryDelivery delivery;
    first->Gate(true);
    delivery.Post(Reference<XQueryListener>(first.get()), ListOf(u"hold"));
    ASSERT_TRUE(first->WaitEntered(1));
    const size_t bound = TwQueryDelivery::kMaxMergedEntries;
    std::vector<std::string> due{"hold"};
    for (size_t i = 0; i < bound + 10; ++i) {
        const std::string uid = "f" + std::to_string(i);
        due.push_back(uid);
        delivery.Post(Reference<XQueryListener>(first.get()), ListOf(binding::Wide(uid)));
    }
    delivery.Post(Reference<XQueryListener>(second.get()), ListOf(u"s"));
    delivery.Post(Reference<XQueryListener>(first.get()), ListOf(u"last"));
    due.push_back("last");
    first->Gate(false);
    ASSERT_TRUE(delivery.WaitIdle(std::chrono::seconds(30)));
    EXPECT_EQ(first->Heard(), due);
    EXPECT_EQ(first->Calls(), (std::vector<size_t>{1, bound, 10, 1}));
    EXPECT_EQ(second->Heard(), (std::vector<std::string>{"s"}));
}

TEST(TwQueryDeliveryTest, AListenerThatHasGoneStopsNoLaterList) {
    const Reference<GatedListener> gone(new GatedListener());
    const Reference<GatedListener> present(new GatedListener());
    gone->SetGone(true);
    TwQueryDelivery delivery;
    delivery.Post(Reference<XQueryListener>(gone.get()), ListOf(u"lost"));
    delivery.Post(Reference<XQueryListener>(present.get()), ListOf(u"kept"));
    ASSERT_TRUE(delivery.WaitIdle(std::chrono::seconds(30)));
    EXPECT_TRUE(gone->Heard().empty());
    EXPECT_EQ(present->Heard(), (std::vector<std::string>{"kept"}));
}

// The runtime's side of a client's listener: each request as one-way or
// answered, with the bytes of its list. Answers wait while held.
class LoggingInvoker final : public binding::RemoteObject, public binding::XInvoker {
public:
    struct Sent {
        bool answered;
        uint64_t bytes;
    };
    void invokeOneway(const binding::InvocationRequest& request) override { Log(request, false); }
    binding::Any invoke(const binding::InvocationRequest& request) override {
        Log(request, true);
        std::unique_lock hold(lock_);
        released_.wait(hold, [this] { return !holding_; });
        return binding::Any();
    }
    void Hold(bool holding) {
        std::lock_guard hold(lock_);
        holding_ = holding;
        released_.notify_all();
    }
    std::vector<Sent> Log() {
        std::lock_guard hold(lock_);
        return sent_;
    }

private:
    void Log(const binding::InvocationRequest& request, bool answered) {
        const binding::Any& argument = request.arguments.Element<binding::Any>(0);
        const auto* block = argument.ValueAs<TwPropertySetUpdateBlock>(GetTwPropertySetUpdateBlockRoxType());
        std::lock_guard hold(lock_);
        sent_.push_back({answered, block != nullptr ? block->bytes.size() : 0});
    }
    std::mutex lock_;
    std::condition_variable released_;
    bool holding_ = false;    // guarded by lock_
    std::vector<Sent> sent_;  // guarded by lock_
};

class TwQueryDeliveryPacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        binding::Any remote;
        remote.SetString(UString(u"listener"));
        for (Reference<XQueryListener>& listener : listeners_) {
            const Reference<binding::XInterface> made =
                XQueryListenerProxy::GetFactory().CreateProxy(Reference<binding::XInvoker>(invoker_.get()), remote);
            listener.Set(dynamic_cast<XQueryListener*>(made.get()));
            ASSERT_TRUE(listener);
        }
    }
    // count lists of about 60 KB, by turns to two listeners so none go
    // together.
    void PostLists(TwQueryDelivery& delivery, int count) {
        const UString title(std::u16string(60000, u'x'));
        for (int i = 0; i < count; ++i) {
            TwPropertySetUpdateList list = ListOf(binding::Wide("e" + std::to_string(i)));
            TwValueHolder value;
            InsertUString(value, title);
            AppendPropertyValue(list.At(0)->Values, UString(u"Title"), value);
            delivery.Post(listeners_[i % 2], list);
        }
    }

    const Reference<LoggingInvoker> invoker_{new LoggingInvoker()};
    Reference<XQueryListener> listeners_[2];
};

// Calls to a client's listeners are one-way: once the lists sent since the
// client last answered reach the bound, an answer is asked for and awaited,
// so no more than the bound and one list are ever on their way.
TEST_F(TwQueryDeliveryPacingTest, AClientsAnswerIsAwaitedOnceTheBoundWentOneWay) {
    TwQueryDelivery delivery;
    PostLists(delivery, 60);
    ASSERT_TRUE(delivery.WaitIdle(std::chrono::seconds(30)));
    const std::vector<LoggingInvoker::Sent> log = invoker_->Log();
    uint64_t largest = 0, total = 0, oneWay = 0;
    for (const LoggingInvoker::Sent& sent : log) {
        if (sent.answered) continue;
        ++oneWay;
        largest = std::max(largest, sent.bytes);
        total += sent.bytes;
    }
    ASSERT_EQ(oneWay, 60u);
    ASSERT_GT(total, 2 * TwQueryDelivery::kAcknowledgeBytes);
    uint64_t unanswered = 0;
    size_t answered = 0;
    for (const LoggingInvoker::Sent& sent : log) {
        if (sent.answered) {
            ++answered;
            unanswered = 0;
            continue;
        }
        unanswered += sent.bytes;
        EXPECT_LE(unanswered, TwQueryDelivery::kAcknowledgeBytes + largest);
    }
    EXPECT_GE(answered, total / (TwQueryDelivery::kAcknowledgeBytes + largest));
}

// A client that does not answer is waited for once, for half the send-stall
// time; then its lists go on one-way (so a client that stopped reading fills
// its send queue and the runtime closes it) and no other answer is asked
// for until it comes.
TEST_F(TwQueryDeliveryPacingTest, AClientThatDoesNotAnswerIsWaitedForOnceOnly) {
    const int stall = RoxLimits::GetSendStallMs();
    RoxLimits::SetSendStallMs(200);
    invoker_->Hold(true);
    {
        TwQueryDelivery delivery;
        PostLists(delivery, 60);
        ASSERT_TRUE(delivery.WaitIdle(std::chrono::seconds(60)));
        const std::vector<LoggingInvoker::Sent> log = invoker_->Log();
        const auto asked = std::count_if(log.begin(), log.end(), [](const auto& sent) { return sent.answered; });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(log.size(), 61u);
    }
    invoker_->Hold(false);
    RoxLimits::SetSendStallMs(stall);
}

}  // namespace
