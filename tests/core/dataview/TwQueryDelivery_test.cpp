// The delivery of live queries' lists to listeners in other processes: a
// post returns while the listener is still busy with an earlier list, lists
// arrive in the order posted, lists waiting in a row for one listener go in
// one call up to a bound, and a listener that has gone stops nothing.
#include "core/dataview/TwQueryDelivery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/dataview/TwContainerLayer.h"
#include "platform/binding/exceptions.h"
#include "platform/binding/remote_object.h"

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

}  // namespace
