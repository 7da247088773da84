/*
 * Exercises sequences through their C functions: built from an array or borrowing one, resized,
 * read back and deleted. The type info passed at creation tells a sequence the size of its
 * elements and how to treat them, so the string test passes one whose init function records what
 * is destroyed.
 */
#include "rox/RoxSequence.h"

#include "rox/ROX_String.h"
#include "rox/RoxTypeInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Strings whose destruction is recorded by text.
std::vector<std::string> g_destroyed;

// A call with flag 0 ends the string in the cell, so its text is copied before the real function
// runs; afterwards it might be gone.
void RecordingStringInit(void* cell, const void* source, int flag, const RoxTypeInfo* type) {
    if (flag == 0 && *static_cast<ROX_String**>(cell)) {
        g_destroyed.push_back(ROX_getString(*static_cast<ROX_String**>(cell)));
    }
    ROX_initFunctionROX_String(cell, source, flag, type);
}

// Matches a string's size and type code; only the init function is the recording one.
const RoxTypeInfo kRecordedString = {sizeof(ROX_String*), kRoxString, "string", "", RecordingStringInit,
                                     nullptr, nullptr, nullptr};

TEST(RoxSequence, ShrinkingFromThreeToOneDestroysOnlyTheCutStrings) {
    ROX_String* texts[] = {ROX_newConstString("a"), ROX_newConstString("b"), ROX_newConstString("c")};
    RoxSequence* sequence = ROX_newSeq(texts, 3, &kRecordedString);
    ROX_String* first = static_cast<ROX_String**>(ROX_getPointerSeq(sequence))[0];
    // Drops whatever creation recorded, so that the list below holds the work of the shrink alone.
    g_destroyed.clear();
    EXPECT_EQ(ROX_setLengthSeq(sequence, 1), sequence);
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"b", "c"}));
    ASSERT_EQ(ROX_getLengthSeq(sequence), 1u);
    // The kept string must be the same handle as before, not a fresh copy with equal text.
    EXPECT_EQ(static_cast<ROX_String**>(ROX_getPointerSeq(sequence))[0], first);
    EXPECT_STREQ(ROX_getString(first), "a");
    ROX_deleteSeq(sequence);
    // The sequence is deleted first, and the three strings made here are still the test's to
    // delete.
    for (ROX_String* text : texts) ROX_deleteString(text);
}

TEST(RoxSequence, AConstSequenceIsCopiedOnResize) {
    int32_t borrowed[] = {1, 2, 3};
    // From three elements, 2 shrinks and 5 grows; both must move to memory of the sequence's own.
    for (uint32_t count : {2u, 5u}) {
        SCOPED_TRACE(count);
        RoxSequence* sequence = ROX_newConstSeq(borrowed, 3, ROX_Long_getTypeInfo());
        ROX_setLengthSeq(sequence, count);
        EXPECT_EQ(sequence->constFlag, 0u);
        ASSERT_NE(ROX_getPointerSeq(sequence), borrowed);
        const auto* elements = static_cast<int32_t*>(ROX_getPointerSeq(sequence));
        const std::vector<int32_t> expected = count == 2 ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{1, 2, 3, 0, 0};
        EXPECT_EQ(std::vector<int32_t>(elements, elements + ROX_getLengthSeq(sequence)), expected);
        // Shrinking to 2 cuts the third element from the copy only; the caller's array keeps its
        // 3.
        EXPECT_EQ(borrowed[2], 3);
        ROX_deleteSeq(sequence);
    }
}

// Bytes and numbers are copied and cleared in runs; every element must
// still arrive, and a grown tail must read as zeros.
TEST(RoxSequence, PlainElementsAreCopiedAndGrowWithZeros) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    // The values -7 and 1 << 30 have high bytes that are not zero, so a copy that lost them would
    // show.
    const int32_t longs[] = {-7, 8, 1 << 30};
    const struct {
        const RoxTypeInfo* type;
        const void* source;
        uint32_t count;
    } cases[] = {{ROX_Byte_getTypeInfo(), bytes, 5}, {ROX_Long_getTypeInfo(), longs, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type->typeCode);
        const size_t size = c.type->size;
        RoxSequence* sequence = ROX_newSeq(c.source, c.count, c.type);
        ASSERT_EQ(ROX_getLengthSeq(sequence), c.count);
        ASSERT_NE(ROX_getPointerSeq(sequence), c.source);
        EXPECT_EQ(std::memcmp(ROX_getPointerSeq(sequence), c.source, c.count * size), 0);
        ROX_setLengthSeq(sequence, c.count + 4);
        ASSERT_EQ(ROX_getLengthSeq(sequence), c.count + 4);
        const auto* all = static_cast<const uint8_t*>(ROX_getPointerSeq(sequence));
        EXPECT_EQ(std::memcmp(all, c.source, c.count * size), 0);
        // For the three longs, bytes 0 to 11 are the old elements and bytes 12 to 27 the four new
        // ones.
        EXPECT_EQ(std::vector<uint8_t>(all + c.count * size, all + (c.count + 4) * size),
                  std::vector<uint8_t>(4 * size, 0));
        ROX_deleteSeq(sequence);
    }
}

}  // namespace
