#include "rox/RoxSequence.h"

#include "rox/ROX_String.h"
#include "rox/RoxTypeInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Strings whose destruction is recorded by text.
std::vector<std::string> g_destroyed;

void RecordingStringInit(void* cell, const void* source, int flag, const RoxTypeInfo* type) {
    if (flag == 0 && *static_cast<ROX_String**>(cell)) {
        g_destroyed.push_back(ROX_getString(*static_cast<ROX_String**>(cell)));
    }
    ROX_initFunctionROX_String(cell, source, flag, type);
}

const RoxTypeInfo kRecordedString = {sizeof(ROX_String*), kRoxString, "string", "", RecordingStringInit,
                                     nullptr, nullptr, nullptr};

TEST(RoxSequence, ShrinkingFromThreeToOneDestroysOnlyTheCutStrings) {
    ROX_String* texts[] = {ROX_newConstString("a"), ROX_newConstString("b"), ROX_newConstString("c")};
    RoxSequence* sequence = ROX_newSeq(texts, 3, &kRecordedString);
    ROX_String* first = static_cast<ROX_String**>(ROX_getPointerSeq(sequence))[0];
    g_destroyed.clear();
    EXPECT_EQ(ROX_setLengthSeq(sequence, 1), sequence);
    EXPECT_EQ(g_destroyed, (std::vector<std::string>{"b", "c"}));
    ASSERT_EQ(ROX_getLengthSeq(sequence), 1u);
    EXPECT_EQ(static_cast<ROX_String**>(ROX_getPointerSeq(sequence))[0], first);
    EXPECT_STREQ(ROX_getString(first), "a");
    ROX_deleteSeq(sequence);
    for (ROX_String* text : texts) ROX_deleteString(text);
}

TEST(RoxSequence, AConstSequenceIsCopiedOnResize) {
    int32_t borrowed[] = {1, 2, 3};
    for (uint32_t count : {2u, 5u}) {
        SCOPED_TRACE(count);
        RoxSequence* sequence = ROX_newConstSeq(borrowed, 3, ROX_Long_getTypeInfo());
        ROX_setLengthSeq(sequence, count);
        EXPECT_EQ(sequence->constFlag, 0u);
        ASSERT_NE(ROX_getPointerSeq(sequence), borrowed);
        const auto* elements = static_cast<int32_t*>(ROX_getPointerSeq(sequence));
        const std::vector<int32_t> expected = count == 2 ? std::vector<int32_t>{1, 2} : std::vector<int32_t>{1, 2, 3, 0, 0};
        EXPECT_EQ(std::vector<int32_t>(elements, elements + ROX_getLengthSeq(sequence)), expected);
        EXPECT_EQ(borrowed[2], 3);
        ROX_deleteSeq(sequence);
    }
}

}  // namespace
