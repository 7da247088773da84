// The listener list: order, double registration, changes to the list made
// from inside a notice, and a removal that waits for a call running on
// another thread.
#include "core/dataview/TwListenerList.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/items/TwEvent.h"

namespace {

// Runs a hook on every insertion notice and logs its id.
class HookListener : public TwContainerListener {
public:
    HookListener(std::vector<int>& log, int id) : log_(log), id_(id) {}
    void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) override {}
    // The id is logged before the hook runs, so a listener that removes itself or throws still
    // shows that it was called.
    void ObjectInserted(TwObject*) override {
        log_.push_back(id_);
        if (hook) hook();
    }
    void ObjectRemoved(TwObject*) override {}

    std::function<void()> hook;

private:
    std::vector<int>& log_;
    int id_;
};

// Each case sends two notices: the first shows what a change does to the notice under way, the
// second what it leaves behind. Listeners are called from the newest to the oldest, so three of
// them log 3, 2, 1.
TEST(TwListenerList, ChangesMadeInsideANotice) {
    struct Case {
        const char* name;
        // Sets hooks on listeners 1..3 (registered in that order) and on the spare 4.
        void (*arrange)(TwListenerList&, HookListener* l[5]);
        std::vector<int> firstNotice;
        std::vector<int> secondNotice;
    };
    const Case cases[] = {
        {"newest removes itself", [](TwListenerList& list, HookListener* l[5]) {
             // Remove runs inside the very call it would otherwise wait for, on the same thread,
             // so it has to return without waiting. Listener 3 has logged by then, hence 3, 2, 1
             // and afterwards 2, 1.
             l[3]->hook = [&list, l] { list.Remove(l[3]); };
         },
         {3, 2, 1}, {2, 1}},
        {"newest removes the oldest, which is not called after", [](TwListenerList& list, HookListener* l[5]) {
             // The hook stays set, so the second notice removes listener 1 again; removing one
             // that is no longer listed changes nothing.
             l[3]->hook = [&list, l] { list.Remove(l[1]); };
         },
         {3, 2}, {3, 2}},
        {"an added listener hears from the next notice on", [](TwListenerList& list, HookListener* l[5]) {
             l[2]->hook = [&list, l] {
                 list.Add(l[4]);
                 // Cleared so that the second notice does not add listener 4 once more.
                 l[2]->hook = nullptr;
             };
         },
         {3, 2, 1}, {4, 3, 2, 1}},
        {"a notice from inside a notice", [](TwListenerList& list, HookListener* l[5]) {
             l[1]->hook = [&list, l] {
                 l[1]->hook = nullptr;
                 list.NotifyInserted(nullptr);
             };
         },
         {3, 2, 1, 3, 2, 1}, {3, 2, 1}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<int> log;
        HookListener l1(log, 1), l2(log, 2), l3(log, 3), l4(log, 4);
        // Slot 0 stays empty so that an index equals the listener's id.
        HookListener* l[5] = {nullptr, &l1, &l2, &l3, &l4};
        TwListenerList list;
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(list.Add(l[i]));
        tc.arrange(list, l);
        // A null object will do, as HookListener does not look at it.
        list.NotifyInserted(nullptr);
        EXPECT_EQ(log, tc.firstNotice);
        log.clear();
        list.NotifyInserted(nullptr);
        EXPECT_EQ(log, tc.secondNotice);
    }
}

TEST(TwListenerList, DoubleRegistrationAndBounds) {
    std::vector<int> log;
    HookListener l(log, 1);
    TwListenerList list;
    EXPECT_FALSE(list.Add(nullptr));
    ASSERT_TRUE(list.Add(&l));
    // The same listener is accepted twice and then hears each notice twice, once for each entry.
    ASSERT_TRUE(list.Add(&l));
    list.NotifyInserted(nullptr);
    EXPECT_EQ(log, (std::vector<int>{1, 1}));
    // One Remove takes out both entries, not just one of them.
    list.Remove(&l);
    EXPECT_EQ(list.Count(), 0);
    // Fills the list with the same listener up to its bound; the Add after that is refused with
    // false, and a single Remove empties the full list.
    for (int i = list.Count(); i < tools::PointerArray<TwContainerListener>::kMaxCount; ++i) list.Add(&l);
    EXPECT_FALSE(list.Add(&l));
    list.Remove(&l);
    EXPECT_EQ(list.Count(), 0);
}

TEST(TwListenerList, AThrowingListenerEndsTheNoticeAndLeavesTheListUsable) {
    std::vector<int> log;
    HookListener quiet(log, 1), thrower(log, 2);
    thrower.hook = [] { throw std::runtime_error("listener failed"); };
    TwListenerList list;
    list.Add(&quiet);
    // Registered last and so called first: its exception reaches the caller of the notice before
    // quiet is told, which leaves only 2 in the log.
    list.Add(&thrower);
    EXPECT_THROW(list.NotifyInserted(nullptr), std::runtime_error);
    EXPECT_EQ(log, std::vector<int>{2});
    list.Remove(&thrower);  // must not wait for the call that threw
    log.clear();
    list.NotifyInserted(nullptr);
    EXPECT_EQ(log, std::vector<int>{1});
}

TEST(TwListenerList, RemoveWaitsForACallOnAnotherThread) {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> removed{false};
    // Set by the hook as its last step: true would mean that Remove returned while the call was
    // still running.
    std::atomic<bool> removedBeforeCallEnded{false};
    std::vector<int> log;
    HookListener slow(log, 1);
    slow.hook = [&] {
        entered = true;
        while (!release) std::this_thread::yield();
        removedBeforeCallEnded = removed.load();
    };
    TwListenerList list;
    list.Add(&slow);

    // The notice needs a thread of its own, because its hook spins until this test sets release.
    std::thread notifier([&] { list.NotifyInserted(nullptr); });
    while (!entered) std::this_thread::yield();
    std::thread remover([&] {
        list.Remove(&slow);
        removed = true;
    });
    // The entries are gone as soon as Remove runs; Remove itself then waits.
    while (list.Count() != 0) std::this_thread::yield();
    // The entry is gone, yet the call has not been released, so Remove must still be waiting.
    // Timing alone could let this pass; the value taken inside the hook settles it.
    EXPECT_FALSE(removed);
    release = true;
    notifier.join();
    remover.join();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(removedBeforeCallEnded);
}

// Hears later: keeps what it was told ("+uid", "-uid") and on which thread;
// its calls wait while it is gated.
class LaterListener : public TwContainerListener {
public:
    void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) override {}
    void ObjectInserted(TwObject* object) override { Hear("+", object); }
    void ObjectRemoved(TwObject* object) override { Hear("-", object); }
    // This answer makes the list tell the listener outside the notice, on another thread; the
    // tests below depend on it.
    bool HearsLater() const override { return true; }

    // Closed before a notice, it holds the call inside Hear; opening it wakes that call.
    void Gate(bool closed) {
        std::lock_guard hold(lock_);
        gated_ = closed;
        changed_.notify_all();
    }
    // Counts calls that have begun, including one held at the gate. It gives up after 30 seconds
    // and returns false, so a call that never comes fails the test instead of hanging it.
    bool WaitEntered(int count) {
        std::unique_lock hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [&] { return entered_ >= count; });
    }
    std::vector<std::string> Heard() {
        std::lock_guard hold(lock_);
        return heard_;
    }
    std::thread::id Thread() {
        std::lock_guard hold(lock_);
        return thread_;
    }

private:
    // The entry is counted before the wait, so a held call can be seen from outside, and waiting
    // gives up lock_ so that Gate can take it. The Uid is read only after the gate opens: a
    // listener handed the live object would record a change made in the meantime. The object must
    // be a TwContainerObject and not null.
    void Hear(const char* what, TwObject* object) {
        std::unique_lock hold(lock_);
        ++entered_;
        changed_.notify_all();
        changed_.wait(hold, [this] { return !gated_; });
        heard_.push_back(what + binding::Narrow(static_cast<TwContainerObject*>(object)->Uid));
        thread_ = std::this_thread::get_id();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool gated_ = false;               // guarded by lock_
    int entered_ = 0;                  // guarded by lock_
    std::vector<std::string> heard_;   // guarded by lock_
    std::thread::id thread_;           // guarded by lock_
};

// Works on a clone, so setting the Uid leaves the class's default object as it was.
TwObject::Ptr EventWithUid(const char16_t* uid) {
    TwObject::Ptr event = GetTwEventClass()->GetDefaultObject()->Clone();
    static_cast<TwContainerObject*>(event.get())->Uid = binding::UString(uid);
    return event;
}

TEST(TwListenerList, AListenerThatHearsLaterIsToldAfterTheNoticeFromACopyInOrder) {
    TwListenerList list;
    std::vector<int> log;
    HookListener now(log, 1);
    LaterListener later;
    ASSERT_TRUE(list.Add(&later));
    ASSERT_TRUE(list.Add(&now));
    // Closed before the first notice, so that the call is caught and the event can be changed
    // while it is held.
    later.Gate(true);
    TwObject::Ptr event = EventWithUid(u"a");
    list.NotifyInserted(event.get());
    // The notice returned while the later listener is still held.
    EXPECT_EQ(log, std::vector<int>{1});
    // The call for the insertion must have begun before the Uid changes; it then waits with the
    // object it was given.
    ASSERT_TRUE(later.WaitEntered(1));
    // Told about the object as it was at its notice.
    static_cast<TwContainerObject*>(event.get())->Uid = binding::UString(u"b");
    // Sent while the first call is held, so it has to queue behind it. It carries the Uid b, while
    // the earlier notice must still say a.
    list.NotifyRemoved(event.get());
    // The test lets go of its own reference before either notice is recorded, so both have to live
    // on what the list kept.
    event.reset();
    later.Gate(false);
    // Blocks until the waiting notices have been delivered, or fails after 30 seconds; Heard is
    // complete only then.
    ASSERT_TRUE(list.WaitTold(std::chrono::seconds(30)));
    EXPECT_EQ(later.Heard(), (std::vector<std::string>{"+a", "-b"}));
    EXPECT_NE(later.Thread(), std::this_thread::get_id());
    list.Remove(&later);
    list.Remove(&now);
}

TEST(TwListenerList, ALaterListenerRemovedHearsNoNoticeStillWaiting) {
    TwListenerList list;
    LaterListener later;
    ASSERT_TRUE(list.Add(&later));
    later.Gate(true);
    const TwObject::Ptr first = EventWithUid(u"first");
    const TwObject::Ptr second = EventWithUid(u"second");
    list.NotifyInserted(first.get());
    list.NotifyInserted(second.get());
    // The first call must be running before the removal starts; otherwise its notice could be
    // dropped too and nothing would be heard.
    ASSERT_TRUE(later.WaitEntered(1));
    // The removal waits for the call that runs; the waiting notice is dropped.
    std::thread remover([&] { list.Remove(&later); });
    while (list.Count() != 0) std::this_thread::yield();
    // Opened only once the entry is gone: any earlier, the second notice could still be delivered
    // before the removal.
    later.Gate(false);
    remover.join();
    ASSERT_TRUE(list.WaitTold(std::chrono::seconds(30)));
    EXPECT_EQ(later.Heard(), std::vector<std::string>{"+first"});
}

}  // namespace
