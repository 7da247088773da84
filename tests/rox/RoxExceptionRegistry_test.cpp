/*
 * Checks how exceptions are kept per thread and raised again. ROX_setException looks up a type by
 * name and keeps a copy of the value as the thread's pending exception; ROX_handleException throws
 * it as a C++ exception and clears it. The registry is shared by the whole process and the tests
 * run on one thread, so a test that sets an exception must either have it thrown or call Drop, or
 * the next test would find it. The last test sends a value through a request's stream without
 * using the registry.
 */
#include "rox/ORoxSystemException.h"
#include "rox/ORoxUnknownException.h"
#include "rox/ORoxUserException.h"
#include "rox/RoxExceptionRegistry.h"
#include "rox/RoxRequest.h"
#include "rox/RoxTypeRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// Counts the values of a test exception type alive, to see what gets freed.
int g_alive = 0;

// A nonzero flag builds a value in the cell and zero destroys the one there, so g_alive follows
// both. Values made by the ordinary constructor do not pass here and are not counted.
void InitCounted(void* cell, const void* source, int flag, const RoxTypeInfo*) {
    RoxInitException<ORoxUserException>(cell, source, flag);
    g_alive += flag ? 1 : -1;
}

// Has the layout, marshal and raise functions of ORoxUserException; its name and init function are
// what set it apart, so copies and frees made under this name reach InitCounted.
const RoxTypeInfo kCounted = {sizeof(ORoxUserException), kRoxException, "Counted", "test", InitCounted,
                              ROX_marshalFunctionORoxUserException, RoxRaiseException<ORoxUserException>, nullptr};
const RoxTypeInfo* CountedType() { return &kCounted; }

// Takes whatever a test left pending on this thread.
void Drop() {
    void* value = nullptr;
    const RoxTypeInfo* type = nullptr;
    // Taking the value empties the thread's slot and hands over ownership, so it must be freed
    // here.
    if (RoxExceptionRegistry::TakePendingException(&value, &type)) ROX_freeException(value);
}

TEST(RoxExceptionRegistry, ASecondSetFreesTheFirstValue) {
    ASSERT_EQ(ROX_registerException(CountedType, 1), 1);
    // The value carries the type's own name because ROX_freeException finds the type by the name
    // inside the value. With another name, Drop would not get to InitCounted and the count would
    // not return to 0.
    ORoxUserException value("Counted");
    ASSERT_EQ(ROX_setException(&value, "Counted"), 1);
    EXPECT_EQ(g_alive, 1);
    // The qualified name finds the same type. The count stays at 1: one copy added, the earlier
    // one freed.
    ASSERT_EQ(ROX_setException(&value, "test.Counted"), 1);
    EXPECT_EQ(g_alive, 1);
    Drop();
    EXPECT_EQ(g_alive, 0);
}

TEST(RoxExceptionRegistry, HandleThrowsThePendingValueOnce) {
    EXPECT_EQ(ROX_handleException(1), 0);
    ORoxSystemException value("the wire broke");
    ASSERT_EQ(ROX_setException(&value, "kelvarn.rox.ORoxSystemException"), 1);
    EXPECT_TRUE(RoxExceptionRegistry::HasPendingException());
    try {
        ROX_handleException(1);
        ADD_FAILURE() << "nothing thrown";
    } catch (const ORoxSystemException& e) {
        EXPECT_STREQ(e.GetName(), "ORoxSystemException");
        EXPECT_STREQ(e.GetMessage(), "the wire broke");
    }
    // The throw has already cleared the slot, so a second call finds nothing.
    EXPECT_EQ(ROX_handleException(1), 0);
    EXPECT_FALSE(RoxExceptionRegistry::HasPendingException());
}

TEST(RoxExceptionRegistry, ACatchOfTheBaseCatchesEveryKind) {
    ORoxUnknownException unknown;
    // The value is set under its own kind and caught as the base by reference, so GetName still
    // tells the kind.
    ASSERT_EQ(ROX_setException(&unknown, unknown.GetName()), 1);
    try {
        ROX_handleException(1);
    } catch (const ORoxException& e) {
        EXPECT_STREQ(e.GetName(), "ORoxUnknownException");
    }
}

TEST(RoxExceptionRegistry, OtherBindingsAndUnknownTypesRaiseNothing) {
    ORoxSystemException value("kept");
    EXPECT_EQ(ROX_setException(&value, "NoSuchException"), 0);
    EXPECT_FALSE(RoxExceptionRegistry::HasPendingException());
    ASSERT_EQ(ROX_setException(&value, "ORoxSystemException"), 1);
    // The type raises for binding 1; asking for 2 or 4 must neither throw nor use up the pending
    // value.
    EXPECT_EQ(ROX_handleException(2), 0);
    EXPECT_EQ(ROX_handleException(4), 0);
    EXPECT_TRUE(RoxExceptionRegistry::HasPendingException());
    Drop();
}

TEST(RoxExceptionRegistry, RegistrationNeedsARaiseFunction) {
    EXPECT_EQ(ROX_registerException(ROX_Long_getTypeInfo, 1), 0);
    EXPECT_EQ(RoxExceptionRegistry::Get().FindExceptionType("long"), nullptr);
    // This type does have a raise function; here it is the binding number that is refused.
    EXPECT_EQ(ROX_registerException(ROX_ORoxUserException_getTypeInfo, 4), 0);
    EXPECT_EQ(RoxExceptionRegistry::Get().FindExceptionType("ORoxSystemException"),
              ROX_ORoxSystemException_getTypeInfo());
    // This lookup takes the plain name only, while ROX_setException also accepts the qualified
    // one.
    EXPECT_EQ(RoxExceptionRegistry::Get().FindExceptionType("kelvarn.rox.ORoxSystemException"), nullptr);
    EXPECT_EQ(ROX_freeException(nullptr), 0);
}

TEST(RoxExceptionRegistry, FreeDestroysByTheValuesName) {
    auto* value = static_cast<ORoxSystemException*>(std::malloc(sizeof(ORoxSystemException)));
    ROX_initFunctionORoxSystemException(value, nullptr, 1, nullptr);
    // The name has to be set before the free, which uses it to find the init function that
    // releases the strings.
    ROX_setString(value->name, "ORoxSystemException");
    ROX_setString(value->message, "freed with its strings");
    EXPECT_EQ(ROX_freeException(value), 1);  // the leak check sees the strings go
}

TEST(RoxExceptionRegistry, AnIdentitySetWithoutForceStays) {
    // Taken only because no identity was set on this thread before; an earlier test that set one
    // would break the first comparison.
    RoxExceptionRegistry::SetThreadIdentity({7, 1}, false);
    RoxExceptionRegistry::SetThreadIdentity({8, 2}, false);
    EXPECT_EQ(RoxExceptionRegistry::GetThreadIdentity(), (RoxThreadIdentity{7, 1}));
    RoxExceptionRegistry::SetThreadIdentity({8, 2}, true);
    EXPECT_EQ(RoxExceptionRegistry::GetThreadIdentity(), (RoxThreadIdentity{8, 2}));
}

TEST(RoxExceptionRegistry, AnotherThreadDoesNotSeeThePendingException) {
    ORoxSystemException value("mine");
    ASSERT_EQ(ROX_setException(&value, "ORoxSystemException"), 1);
    // Both start with values that fail the checks below, so the thread must really have written
    // them.
    bool seen = true;
    int handled = -1;
    std::thread other([&] {
        seen = RoxExceptionRegistry::HasPendingException();
        handled = ROX_handleException(1);
        // Left pending here: the thread's end frees it (the leak check sees it).
        ORoxSystemException own("theirs");
        ASSERT_EQ(ROX_setException(&own, "ORoxSystemException"), 1);
    });
    other.join();
    EXPECT_FALSE(seen);
    EXPECT_EQ(handled, 0);
    EXPECT_TRUE(RoxExceptionRegistry::HasPendingException());
    Drop();
}

TEST(RoxExceptionRegistry, ExceptionValuesTravelByTheirMarshalFunctions) {
    RoxRequest request;
    ORoxSystemException sent("lost");
    ASSERT_EQ(ROX_marshalFunctionORoxSystemException(&sent, &request, 1), 1);
    // Writing (last argument 1) leaves the position at the end, so the stream is rewound before
    // the same function reads it back with 0.
    request.parameterStream.SetPosition(0);
    ORoxSystemException received;
    ASSERT_EQ(ROX_marshalFunctionORoxSystemException(&received, &request, 0), 1);
    EXPECT_STREQ(received.GetName(), "ORoxSystemException");
    EXPECT_STREQ(received.GetMessage(), "lost");
}

}  // namespace
