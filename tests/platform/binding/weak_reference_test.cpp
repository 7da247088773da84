// Weak references: they hand out the interface while the object lives, do
// not keep it alive, and answer empty once its last holder let go, also
// when they raced that release.
#include "platform/binding/weak_reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/binding/remote_object.h"

using namespace binding;

namespace {

class XCounter : public virtual XInterface {
public:
    virtual int32_t Value() = 0;
};

// Reports its own destruction through the caller's flag, which must outlive the object; with a
// null flag it reports nothing.
class Counter : public RemoteObject, public XCounter {
public:
    explicit Counter(bool* destroyed = nullptr) : destroyed_(destroyed) {}
    ~Counter() override {
        if (destroyed_) *destroyed_ = true;
    }
    int32_t Value() override { return 7; }

private:
    bool* destroyed_;
};

TEST(WeakReference, GivesTheInterfaceWhileTheObjectLivesAndEmptyAfterwards) {
    bool destroyed = false;
    Reference<Counter> object = tools::Make<Counter>(&destroyed);
    // Takes the object and, separately, the interface pointer to hand out later.
    const WeakReference weak(object.get(), static_cast<XCounter*>(object.get()));
    EXPECT_TRUE(weak.IsAlive());
    {
        const Reference<XCounter> strong = weak.GetAs<XCounter>();
        ASSERT_TRUE(strong);
        EXPECT_EQ(strong->Value(), 7);
        // The strong reference adds one to the count while it lives; the weak one adds nothing, so
        // the count falls back to 1 after the scope.
        EXPECT_EQ(object->RefCount(), 2);
    }
    EXPECT_EQ(object->RefCount(), 1);
    // Copied while the object lives, so that the copy too has to notice the release.
    const WeakReference copy = weak;
    object.Clear();
    EXPECT_TRUE(destroyed);  // the weak references kept nothing alive
    EXPECT_FALSE(weak.IsAlive());
    EXPECT_FALSE(weak.get());
    EXPECT_FALSE(copy.GetAs<XCounter>());
}

TEST(WeakReference, EmptyWithoutObject) {
    const WeakReference none;
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_FALSE(none.get());
    const WeakReference nullObject(nullptr, nullptr);
    EXPECT_FALSE(nullObject.IsAlive());
}

TEST(WeakReference, ObjectsShareOneLink) {
    const Reference<Counter> object = tools::Make<Counter>();
    EXPECT_EQ(object->GetWeakLink().get(), object->GetWeakLink().get());
}

TEST(WeakReference, ARaceWithTheLastReleaseNeverRevivesTheObject) {
    for (int round = 0; round < 200; ++round) {
        Reference<Counter> object = tools::Make<Counter>();
        const WeakReference weak(object.get(), static_cast<XCounter*>(object.get()));
        std::atomic<bool> go{false};
        std::thread locker([&] {
            // Spins until the flag is set, so the lookups start close to the release and overlap
            // it in some of the 200 rounds.
            while (!go.load()) {
            }
            for (int i = 0; i < 50; ++i) {
                const Reference<XCounter> strong = weak.GetAs<XCounter>();
                // Either outcome is allowed, but a reference that was obtained must lead to a
                // usable object.
                if (strong) {
                    EXPECT_EQ(strong->Value(), 7);
                }
            }
        });
        go.store(true);
        object.Clear();
        // The worker may hold the last reference after Clear, so only after the join is the object
        // surely gone.
        locker.join();
        EXPECT_FALSE(weak.get());
    }
}

}  // namespace
