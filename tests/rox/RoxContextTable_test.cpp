#include "rox/RoxContextTable.h"

#include "rox/RoxRequest.h"
#include "tests/rox/RoxCalculator.h"
#include "tests/rox/RoxPairEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

bool SameId(const RoxContextId& a, const RoxContextId& b) {
    return a.id == b.id && a.wordCount == b.wordCount && a.data == b.data;
}

TEST(RoxContextTable, TheFirstOwnObjectIsOneOneOne) {
    RoxContextTable table;
    RoxCalculator calculator;
    RoxContext* context = table.Export(calculator.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(SameId(context->contextId, RoxContextId{1, 1, 1}));
    EXPECT_EQ(context->referenceCount, 1);
    EXPECT_EQ(calculator.acquires, 1);
    EXPECT_EQ(table.Find(kRoxNullContextId), nullptr);
}

TEST(RoxContextTable, OneObjectExportedTwiceWithOneDispatchKeepsOneId) {
    RoxContextTable table;
    RoxCalculator calculator;
    RoxPairEngine first(1), second(2);
    RoxContext* once = table.Export(calculator.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable, &first);
    RoxContext* twice = table.Export(calculator.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable, &first);
    ASSERT_EQ(once, twice);
    EXPECT_EQ(once->referenceCount, 2);
    EXPECT_EQ(calculator.acquires, 1);
    // Another stub, or another connection: a context of its own.
    RoxContext* other = table.Export(calculator.Ifc(), RoxCalculator::OtherDispatch, RoxCalculator::kProxyTable, &first);
    RoxContext* elsewhere = table.Export(calculator.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable, &second);
    EXPECT_NE(other, once);
    EXPECT_NE(elsewhere, once);
    EXPECT_NE(elsewhere->contextId.id, once->contextId.id);
    EXPECT_EQ(table.FindOnEngine(once->contextId, &second), nullptr);
    EXPECT_EQ(table.FindOnEngine(elsewhere->contextId, &second), elsewhere);
    EXPECT_EQ(table.Size(), 3u);
}

TEST(RoxContextTable, AProxyGoingBackWhereItCameFromIsItsOwnContext) {
    RoxContextTable table;
    RoxPairEngine engine(9);
    RoxIfc proxy{};
    ASSERT_TRUE(table.MakeProxy(RoxContextId{4, 1, 9}, &engine, nullptr, RoxCalculator::kProxyTable, &proxy));
    auto* context = static_cast<RoxContext*>(proxy.object);
    EXPECT_EQ(table.Export(proxy, RoxCalculator::Dispatch, RoxCalculator::kProxyTable, &engine), context);
    EXPECT_EQ(context->referenceCount, 1);
    EXPECT_EQ(context->stubDispatch, nullptr);
}

// Calls of the peer: a pair of connections whose second side holds a proxy
// for the object the first side exports.
class RoxContextCalls : public ::testing::Test {
protected:
    void SetUp() override { RoxPairEngine::Connect(served_, caller_); }

    // Every context the test left, of either side.
    void TearDown() override {
        for (const RoxContextId& id : {exported_, kDroppedProxyId}) {
            while (RoxContext* context = table().Find(id)) table().Destroy(context);
        }
    }

    static RoxContextTable& table() { return RoxContextTable::Get(); }

    static constexpr RoxContextId kDroppedProxyId = {77, 1, 2};

    RoxContext* Export(RoxPairEngine* engine) {
        RoxContext* context = table().Export(calculator_.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable, engine);
        exported_ = context->contextId;
        return context;
    }

    // A proxy on the caller's side for the exported id.
    RoxContext* Proxy(RoxPairEngine* engine) {
        RoxIfc ifc{};
        table().MakeProxy(exported_, engine, nullptr, RoxCalculator::kProxyTable, &ifc);
        proxy_ = static_cast<RoxContext*>(ifc.object);
        return proxy_;
    }

    void Release(const RoxContext* proxy) {
        EXPECT_EQ(ROX_request(proxy, RoxContextTable::kReleaseMethod, RoxRequest::kOneWay, nullptr, nullptr, 0), 1);
    }

    RoxCalculator calculator_;
    RoxPairEngine served_{1};
    RoxPairEngine caller_{2};
    RoxContextId exported_ = kRoxNullContextId;
    RoxContext* proxy_ = nullptr;
};

TEST_F(RoxContextCalls, TheSecondOfTwoReleasesDestroysAndReleasesTheObjectOnce) {
    RoxContext* context = Export(&served_);
    ASSERT_EQ(Export(&served_), context);
    const RoxContext* proxy = Proxy(&caller_);
    Release(proxy);
    ASSERT_EQ(table().FindOnEngine(exported_, &served_), context);
    EXPECT_EQ(context->referenceCount, 1);
    EXPECT_EQ(calculator_.releases, 0);
    Release(proxy);
    EXPECT_EQ(table().FindOnEngine(exported_, &served_), nullptr);
    EXPECT_EQ(calculator_.acquires, 1);
    EXPECT_EQ(calculator_.releases, 1);
}

TEST_F(RoxContextCalls, TheSameReleaseOverAnotherConnectionChangesNothing) {
    RoxContext* context = Export(&served_);
    RoxPairEngine otherServed(3), otherCaller(4);
    RoxPairEngine::Connect(otherServed, otherCaller);
    const RoxContext* stranger = Proxy(&otherCaller);
    Release(stranger);
    Release(stranger);
    ASSERT_EQ(table().FindOnEngine(exported_, &served_), context);
    EXPECT_EQ(context->referenceCount, 1);
    EXPECT_EQ(calculator_.releases, 0);
    EXPECT_EQ(otherServed.missingReplies + otherCaller.missingReplies, 0);
}

TEST_F(RoxContextCalls, DroppingAnEngineWithTwoExportsAndOneProxyHandlesThree) {
    RoxCalculator second;
    RoxContext* kept = Export(&served_);
    ASSERT_EQ(Export(&served_), kept);  // counted twice: survives one release
    const RoxContextId goneId = table().Export(second.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable, &served_)->contextId;
    RoxIfc ifc{};
    table().MakeProxy(kDroppedProxyId, &served_, nullptr, RoxCalculator::kProxyTable, &ifc);
    proxy_ = static_cast<RoxContext*>(ifc.object);
    const int peerSent = served_.sent;

    EXPECT_EQ(table().DropEngine(&served_), 3);
    EXPECT_EQ(served_.delivered, 2);
    EXPECT_EQ(served_.sent, peerSent + 1);  // the proxy's release
    EXPECT_EQ(kept->engine, nullptr);
    EXPECT_EQ(kept->referenceCount, 1);
    EXPECT_EQ(proxy_->engine, nullptr);
    EXPECT_EQ(second.releases, 1);  // its one reference went with the connection
    EXPECT_EQ(calculator_.releases, 0);
    EXPECT_EQ(table().Find(goneId), nullptr);
}

// The last release of a proxy takes it out of the table before it is sent,
// so an engine ending in between no longer finds the proxy to unbind it:
// the engine's end waits for that release instead of freeing the engine
// under it.
TEST_F(RoxContextCalls, AnEngineEndingDuringAProxysLastReleaseWaitsForTheRelease) {
    Export(&served_);
    RoxContext* proxy = Proxy(&caller_);
    std::shared_ptr<RoxEngineUses> engineHold;
    ASSERT_EQ(table().DropProxy(proxy, engineHold), 0);
    ASSERT_TRUE(engineHold);
    std::atomic<bool> ended{false};
    std::thread ending([&] {
        caller_.Retire();
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended);
    EXPECT_EQ(ROX_request(proxy, RoxContextTable::kReleaseMethod, RoxContextTable::kProxyReleaseFlags, nullptr, nullptr, 0), 1);
    engineHold->Leave(std::this_thread::get_id());
    ending.join();
    EXPECT_EQ(calculator_.releases, 1);
    table().Destroy(proxy);
}

// A request still running when its connection is dropped may unmarshal a
// reference afterwards: it gets no context bound to the engine being freed,
// and offers nothing the dropped connection would never release.
TEST_F(RoxContextCalls, NothingBindsToAConnectionOnceItsContextsAreDropped) {
    table().DropEngine(&served_);
    RoxIfc ifc{};
    ASSERT_TRUE(table().MakeProxy(kDroppedProxyId, &served_, nullptr, RoxCalculator::kProxyTable, &ifc));
    proxy_ = static_cast<RoxContext*>(ifc.object);
    EXPECT_EQ(proxy_->engine, nullptr);
    EXPECT_EQ(ROX_request(proxy_, RoxContextTable::kReleaseMethod, RoxRequest::kOneWay, nullptr, nullptr, 0), 0);
    EXPECT_EQ(table().Export(calculator_.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable, &served_), nullptr);
    EXPECT_EQ(calculator_.acquires, 0);
}

// A release the peer sent before its connection was dropped, and the one
// the drop makes, count once each in any order: the peer's release ran
// before the drop, waited in the queue behind it, or was between finding
// its context and releasing it when the drop came.
TEST_F(RoxContextCalls, APeersReleaseAndTheDropsCountOnceEachInAnyOrder) {
    enum Order { kBeforeTheDrop, kQueuedBehindTheDrop, kInFlightDuringTheDrop };
    for (const Order order : {kBeforeTheDrop, kQueuedBehindTheDrop, kInFlightDuringTheDrop}) {
        for (const int exports : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "order " << order << ", exported " << exports << " times");
            // A connection is dropped once: each round has its own.
            RoxPairEngine served{1};
            RoxPairEngine caller{2};
            RoxPairEngine::Connect(served, caller);
            RoxCalculator calculator;
            RoxContext* context = nullptr;
            for (int i = 0; i < exports; ++i) {
                context = table().Export(calculator.Ifc(), RoxCalculator::Dispatch, RoxCalculator::kProxyTable, &served);
            }
            const RoxContextId id = context->contextId;
            RoxRequest release;  // as the reader made it from the peer's message
            release.SetContextId(id);
            release.engine = &served;
            release.methodIndex = RoxContextTable::kReleaseMethod;
            release.flags = RoxRequest::kOneWay | RoxRequest::kIncoming;
            switch (order) {
                case kBeforeTheDrop:
                    ROX_executeRequest(&release);
                    table().DropEngine(&served);
                    break;
                case kQueuedBehindTheDrop:
                    table().DropEngine(&served);
                    ROX_executeRequest(&release);
                    break;
                case kInFlightDuringTheDrop: {
                    RoxContext* pinned = table().Pin(release);
                    ASSERT_EQ(pinned, context);
                    table().DropEngine(&served);
                    table().RemoteRelease(release);
                    table().Release(pinned);
                    break;
                }
            }
            EXPECT_EQ(calculator.releases, 1);
            EXPECT_EQ(table().Find(id), nullptr);
            while (RoxContext* left = table().Find(id)) table().Destroy(left);
        }
    }
}

// After the drop the context answers only requests of the engine it was
// dropped from, and those only while that engine is there.
TEST_F(RoxContextCalls, ADroppedContextAnswersOnlyItsOwnEngineWhileItLasts) {
    RoxContext* context = Export(&served_);
    ASSERT_EQ(Export(&served_), context);
    ASSERT_EQ(Export(&served_), context);
    table().DropEngine(&served_);
    ASSERT_EQ(context->referenceCount, 2);
    RoxRequest release;
    release.SetContextId(exported_);
    release.methodIndex = RoxContextTable::kReleaseMethod;
    release.flags = RoxRequest::kOneWay | RoxRequest::kIncoming;
    release.engine = &caller_;
    table().RemoteRelease(release);
    EXPECT_EQ(context->referenceCount, 2);
    release.engine = &served_;
    table().RemoteRelease(release);
    EXPECT_EQ(context->referenceCount, 1);
    table().ForgetEngine(&served_);
    table().RemoteRelease(release);
    EXPECT_EQ(context->referenceCount, 1);
    EXPECT_EQ(calculator_.releases, 0);
}

}  // namespace
