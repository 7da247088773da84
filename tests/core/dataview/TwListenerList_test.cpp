// The listener list: order, double registration, changes to the list made
// from inside a notice, and a removal that waits for a call running on
// another thread.
#include "core/dataview/TwListenerList.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Runs a hook on every insertion notice and logs its id.
class HookListener : public TwContainerListener {
public:
    HookListener(std::vector<int>& log, int id) : log_(log), id_(id) {}
    void ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) override {}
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
             l[3]->hook = [&list, l] { list.Remove(l[3]); };
         },
         {3, 2, 1}, {2, 1}},
        {"newest removes the oldest, which is not called after", [](TwListenerList& list, HookListener* l[5]) {
             l[3]->hook = [&list, l] { list.Remove(l[1]); };
         },
         {3, 2}, {3, 2}},
        {"an added listener hears from the next notice on", [](TwListenerList& list, HookListener* l[5]) {
             l[2]->hook = [&list, l] {
                 list.Add(l[4]);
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
        HookListener* l[5] = {nullptr, &l1, &l2, &l3, &l4};
        TwListenerList list;
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(list.Add(l[i]));
        tc.arrange(list, l);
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
    ASSERT_TRUE(list.Add(&l));
    list.NotifyInserted(nullptr);
    EXPECT_EQ(log, (std::vector<int>{1, 1}));
    list.Remove(&l);
    EXPECT_EQ(list.Count(), 0);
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

    std::thread notifier([&] { list.NotifyInserted(nullptr); });
    while (!entered) std::this_thread::yield();
    std::thread remover([&] {
        list.Remove(&slow);
        removed = true;
    });
    // The entries are gone as soon as Remove runs; Remove itself then waits.
    while (list.Count() != 0) std::this_thread::yield();
    EXPECT_FALSE(removed);
    release = true;
    notifier.join();
    remover.join();
    EXPECT_TRUE(removed);
    EXPECT_FALSE(removedBeforeCallEnded);
}

}  // namespace
