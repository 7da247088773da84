/*
 * Exercises the type registry through the ROX_ functions: lookup by name, registration, derived
 * sequence types and the init function that makes and deletes sequences. A record is registered by
 * pointer and found again by name; sequence types are then built on the found record and cached.
 * The tests share one registry for the whole process, so what one registers stays visible to those
 * that run after it, and each uses type names of its own where it needs a clean start.
 */
#include "rox/ORoxSystemException.h"
#include "rox/RoxSequence.h"
#include "rox/RoxTypeRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands in as a marshal function that does nothing; only its address matters, to show that a
// sequence type takes over the function of its element.
int MarshalPair(void*, RoxRequest*, int) { return 1; }

TEST(RoxTypeRegistry, FindsATypeByNameWithOrWithoutItsPackage) {
    const RoxTypeInfo* any = ROX_getTypeInfo("any");
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any, ROX_ROX_Any_getTypeInfo());
    EXPECT_EQ(ROX_getTypeInfo("kelvarn.rox.any"), any);
    EXPECT_EQ(ROX_getTypeInfo("never.registered"), nullptr);
    // A null name is answered like an unknown one, with null and no exception.
    EXPECT_EQ(ROX_getTypeInfo(nullptr), nullptr);
}

TEST(RoxTypeRegistry, RegistersThePrimitivesInTheirOrderAndTheRuntimeTypes) {
    const char* names[] = {"byte",  "char",  "int",           "unsigned int",   "short", "unsigned short", "long",
                           "unsigned long", "hyper", "unsigned hyper", "float", "double", "boolean"};
    // Counts up from kRoxByte in step with the names, so inserting or swapping a type code breaks
    // the loop at the first name that moved.
    uint8_t code = kRoxByte;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const RoxTypeInfo* type = ROX_getTypeInfo(name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->typeCode, code++);
        EXPECT_STREQ(type->package, "");
        EXPECT_EQ(type->initFunction, nullptr);
    }
    for (const char* name : {"string", "ORoxUserException", "ORoxSystemException", "ORoxUnknownException"}) {
        EXPECT_NE(ROX_getTypeInfo(name), nullptr) << name;
    }
}

TEST(RoxTypeRegistry, TheLaterOfTwoRecordsOfOneNameStays) {
    // Lookup hands back the very pointer that was registered, so the records are static and
    // outlive the test.
    static const RoxTypeInfo first = {4, kRoxStruct, "Twice", "test", nullptr, nullptr, nullptr, nullptr};
    static const RoxTypeInfo second = {8, kRoxStruct, "Twice", "test", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(ROX_registerType(&first), 1);
    EXPECT_EQ(ROX_registerType(&second), 1);
    EXPECT_EQ(ROX_getTypeInfo("Twice"), &second);
    EXPECT_EQ(ROX_registerType(nullptr), 0);
}

TEST(RoxTypeRegistry, BuildsSequenceLevelsOnceAndCachesThem) {
    const RoxTypeInfo* longType = ROX_Long_getTypeInfo();
    const RoxTypeInfo* twice = ROX_createSeqTypeInfo(longType, 2);
    ASSERT_NE(twice, nullptr);
    EXPECT_STREQ(twice->name, "[][]long");
    EXPECT_EQ(twice->typeCode, kRoxSequence);
    EXPECT_EQ(twice->size, sizeof(void*));
    ASSERT_NE(twice->elementType, nullptr);
    EXPECT_STREQ(twice->elementType->name, "[]long");
    EXPECT_EQ(twice->elementType->elementType, longType);
    EXPECT_EQ(ROX_createSeqTypeInfo(longType, 2), twice);
    // An element that is itself a sequence counts its levels.
    EXPECT_EQ(ROX_createSeqTypeInfo(twice->elementType, 1), twice);
    // Bad arguments, a null element or one level over the limit, yield null instead of a partly
    // built type.
    EXPECT_EQ(ROX_createSeqTypeInfo(nullptr, 1), nullptr);
    EXPECT_EQ(ROX_createSeqTypeInfo(longType, kRoxMaxSequenceDepth + 1), nullptr);
}

TEST(RoxTypeRegistry, SequenceOfAStructWaitsForItsRegistration) {
    // Holds only while no earlier test has registered a Pair; the failed lookup must not be
    // remembered, as the same call succeeds below.
    EXPECT_EQ(ROX_getSeqTypeInfo("test.Pair", 1), nullptr);
    static const RoxTypeInfo pair = {8, kRoxStruct, "Pair", "test", nullptr, MarshalPair, nullptr, nullptr};
    ASSERT_EQ(ROX_registerType(&pair), 1);
    const RoxTypeInfo* pairs = ROX_getSeqTypeInfo("test.Pair", 1);
    ASSERT_NE(pairs, nullptr);
    EXPECT_STREQ(pairs->name, "[]Pair");
    EXPECT_STREQ(pairs->package, "test");
    EXPECT_EQ(pairs->marshalFunction, MarshalPair);
    EXPECT_EQ(pairs->elementType, &pair);

    // A record registered anew under the name is picked up by the cached sequence.
    static const RoxTypeInfo pairAgain = {8, kRoxStruct, "Pair", "test", nullptr, MarshalPair, nullptr, nullptr};
    ASSERT_EQ(ROX_registerType(&pairAgain), 1);
    // The address stays the same while its elementType moves to the new record, so callers may
    // keep a sequence type pointer across a registration.
    EXPECT_EQ(ROX_getSeqTypeInfo("Pair", 1), pairs);
    EXPECT_EQ(pairs->elementType, &pairAgain);
}

TEST(RoxTypeRegistry, SequenceInitWantsASequenceType) {
    RoxSequence* cell = nullptr;
    static const RoxTypeInfo pair = {8, kRoxStruct, "Pair", "test", nullptr, nullptr, nullptr, nullptr};
    try {
        // The third argument selects the action: 1 makes a sequence in the cell, 0 further down
        // deletes it and sets the cell to null.
        RoxSequenceInitFunction(&cell, nullptr, 1, &pair);
        ADD_FAILURE() << "made a sequence for a struct type";
    } catch (const ORoxSystemException& e) {
        EXPECT_STREQ(e.GetMessage(), "invalid init function for type sequence");
    }
    EXPECT_THROW(RoxSequenceInitFunction(&cell, nullptr, 1, nullptr), ORoxSystemException);

    const RoxTypeInfo* longs = ROX_createSeqTypeInfo(ROX_Long_getTypeInfo(), 1);
    RoxSequenceInitFunction(&cell, nullptr, 1, longs);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->elementType, ROX_Long_getTypeInfo());
    RoxSequenceInitFunction(&cell, nullptr, 0, longs);
    EXPECT_EQ(cell, nullptr);
}

TEST(RoxTypeRegistry, UniqueNumbersStartAtTwo) {
    // The counter lives in the shared registry, so these values hold only if nothing in the
    // process drew a number before.
    EXPECT_EQ(RoxTypeRegistry::Get().NextUniqueNumber(), 2u);
    EXPECT_EQ(RoxTypeRegistry::Get().NextUniqueNumber(), 3u);
}

}  // namespace
