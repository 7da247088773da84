/*
 * Checks that the registry describes UniformServerId as a sequence of long, and that its
 * initFunction creates, copies or clears a cell depending on the arguments.
 */
#include "rox/RoxConnection.h"

#include "rox/RoxSequence.h"
#include "rox/RoxTypeRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RoxConnection, UniformServerIdIsASequenceOfLong) {
    const RoxTypeInfo* type = ROX_getTypeInfo("UniformServerId");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->typeCode, kRoxSequence);
    EXPECT_STREQ(type->package, "kelvarn.rox.sys");
    ASSERT_NE(type->elementType, nullptr);
    EXPECT_STREQ(type->elementType->name, "long");

    RoxSequence* empty = nullptr;
    // Without a source, flag 1 still yields a real sequence, of length 0.
    type->initFunction(&empty, nullptr, 1, type);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(ROX_getLengthSeq(empty), 0u);
    const int32_t words[] = {7, 8};
    RoxSequence* given = ROX_newSeq(words, 2, type->elementType);
    RoxSequence* copy = nullptr;
    type->initFunction(&copy, &given, 1, type);
    ASSERT_NE(copy, nullptr);
    // Must hold before memcmp, which reads two words from the copy.
    ASSERT_EQ(ROX_getLengthSeq(copy), 2u);
    EXPECT_EQ(std::memcmp(ROX_getPointerSeq(copy), words, sizeof words), 0);
    for (RoxSequence** cell : {&empty, &given, &copy}) {
        // Flag 0 nulls the cell, whether initFunction or ROX_newSeq filled it.
        type->initFunction(cell, nullptr, 0, type);
        EXPECT_EQ(*cell, nullptr);
    }
}

}  // namespace
