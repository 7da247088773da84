/*
 * Drives a callback list both as a local object and through the process-wide functions, with
 * callbacks that log into a shared Calls or answer a chosen number. A walk goes from the newest
 * entry to the oldest and stops at the first answer other than 0, which becomes its result. Tests
 * that register process-wide remove their nodes again, because the last one expects that list to
 * end empty.
 */
#include "daemons/manager/SignalCallbackList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Calls {
    std::vector<std::string> names;
    std::vector<SignalRecord> records;
};

struct Callback {
    const char* name;
    uint32_t result;
    Calls* calls;
};

// Logs before it answers, so names also holds the callback whose answer ended the walk. userData
// has to be a Callback that outlives its node.
uint32_t Record(void* userData, const SignalRecord& record) {
    auto* callback = static_cast<Callback*>(userData);
    callback->calls->names.push_back(callback->name);
    callback->calls->records.push_back(record);
    return callback->result;
}

TEST(SignalCallbackList, WalksNewestFirstUntilOneAnswers) {
    SignalCallbackList list;
    Calls calls;
    Callback first{"first", 0, &calls};
    Callback second{"second", 7, &calls};
    Callback third{"third", 0, &calls};
    SignalCallbackList::Node* a = list.Add(&Record, &first);
    SignalCallbackList::Node* b = list.Add(&Record, &second);
    SignalCallbackList::Node* c = list.Add(&Record, &third);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(list.Add(nullptr, nullptr), nullptr);

    // third answers 0, so the walk goes on to second, whose 7 ends it before first is reached.
    EXPECT_EQ(list.Walk({kSignalAccessViolation, 0xC0000005u, 0}), 7u);
    EXPECT_EQ(calls.names, (std::vector<std::string>{"third", "second"}));
    EXPECT_EQ(calls.records[0].exceptionNumber, 0xC0000005u);

    EXPECT_TRUE(list.Remove(b));
    EXPECT_FALSE(list.Remove(b));
    calls = {};
    EXPECT_EQ(list.Walk({}), 0u);
    EXPECT_EQ(calls.names, (std::vector<std::string>{"third", "first"}));
    EXPECT_TRUE(list.Remove(a));
    EXPECT_TRUE(list.Remove(c));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(SignalCallbackList, FaultNumbersMapToKinds) {
    // A number without a kind maps to 0, as 0xC0000094 does here.
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0xC0000005u, kSignalAccessViolation}, {0xC000009Bu, kSignalDivideByZero},
        {0xC000009Fu, kSignalBreakpoint},      {0xC0000094u, 0},  {0, 0}};
    for (const auto& [number, kind] : cases) EXPECT_EQ(SignalKindOf(number), kind) << std::hex << number;
}

uint32_t EndProcess(void*, const SignalRecord& record) {
    return record.kind == kSignalDivideByZero ? kSignalEndProcess : 0;
}

TEST(SignalCallbackList, AWalkAnsweringThreeEndsTheProcessWith255) {
    SignalCallbackList::Node* node = AddSignalCallback(&EndProcess, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(SignalHandlerFunction(0xC0000005u), 0u);
    // EXPECT_EXIT runs the call in a child process, so the test process lives on to remove its
    // node.
    EXPECT_EXIT(SignalHandlerFunction(0xC000009Bu), ::testing::ExitedWithCode(kSignalExitCode), "");
    EXPECT_TRUE(RemoveSignalCallback(node));
}

}  // namespace

namespace {

// A callback that takes itself out of the list while a raise runs.
uint32_t RemoveSelf(void* userData, const SignalRecord& record) {
    // userData is the address of the caller's variable, not the node itself: the node exists only
    // once AddSignalCallback has returned.
    auto** node = static_cast<SignalCallbackList::Node**>(userData);
    EXPECT_TRUE(RemoveSignalCallback(*node));
    return record.kind == kSignalUser ? record.exceptionNumber : 0;
}

TEST(SignalCallbackList, ARaisedUserSignalCarriesItsValueToTheCallbacks) {
    Calls calls;
    Callback quiet{"quiet", 0, &calls};
    SignalCallbackList::Node* self = nullptr;
    // Added oldest first, so a walk visits first, then self, then last.
    SignalCallbackList::Node* last = AddSignalCallback(&Record, &quiet);
    self = AddSignalCallback(&RemoveSelf, &self);
    SignalCallbackList::Node* first = AddSignalCallback(&Record, &quiet);
    ASSERT_TRUE(last && self && first);
    EXPECT_EQ(RaiseUserSignal(42), 42u);
    ASSERT_EQ(calls.records.size(), 1u);  // the newest; the walk ended at the answer
    EXPECT_EQ(calls.records[0].kind, kSignalUser);
    EXPECT_EQ(calls.records[0].exceptionNumber, 42u);
    // The one that answered took itself out during the walk.
    calls = {};
    // Only the two quiet callbacks are left; both answer 0, so the walk reaches the end and 7 is
    // not returned.
    EXPECT_EQ(RaiseUserSignal(7), 0u);
    EXPECT_EQ(calls.names, (std::vector<std::string>{"quiet", "quiet"}));
    EXPECT_TRUE(RemoveSignalCallback(first));
    EXPECT_TRUE(RemoveSignalCallback(last));
    EXPECT_TRUE(SignalCallbackList::Get().IsEmpty());
}

}  // namespace
