// The delivery of live queries' lists to listeners in other processes: a
// post returns while the listener is still busy with an earlier list, lists
// arrive in the order posted, and a listener that has gone stops nothing.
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

// Keeps the uid of every list's first entry; holds each call until opened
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
        heard_.push_back(changes.Count() > 0 ? binding::Narrow(changes.At(0)->Uid) : std::string());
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

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool gated_ = false;             // guarded by lock_
    bool gone_ = false;              // guarded by lock_
    int entered_ = 0;                // guarded by lock_
    std::vector<std::string> heard_;  // guarded by lock_
};

TwPropertySetUpdateList ListOf(const char16_t* uid) {
    TwPropertySetUpdateList list;
    TwContainerLayer::AppendUpdate(list, UString(uid), TwContainerLayer::UpdateAdded);
    return list;
}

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
