// The value text every type appends to a list of "TwAny" values: split texts
// token by token, texts as 8-bit "String"s, unset optionals as void, lists
// element by element or as their objects' titles.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwNamedObject.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

// Calls AppendToList on values of several types and compares the TwAny list it fills with the
// expected holders, element by element. Flag 1 splits a text or list into its parts and appends
// them last first, so "x, y ,z" gives z, y, x with the blanks trimmed; flag 0 keeps a split text
// whole. The target list must have TwAny elements, or nothing is added.
struct AppendCase {
    const char* what;
    TwValueHolder value;
    uint8_t flag;
    std::vector<TwValueHolder> expected;
};

TEST(TwAppendToListTest, AppendToListGivesTheValueText) {
    const AppendCase cases[] = {
        {"split, flag 1", Split(u"x, y ,z"), 1, {Str("z"), Str("y"), Str("x")}},
        {"split, flag 0", Split(u"x, y ,z"), 0, {Str("x, y ,z")}},
        {"split without tokens", Split(u""), 1, {Str("")}},
        {"ustring", UStr(u"\u00e9t\u00e9"), 1, {Str("\xc3\xa9t\xc3\xa9")}},
        {"int32", Int32(5), 0, {Int32(5)}},
        {"unset optional", Optional(GetUStringType(), Void()), 0, {Void()}},
        {"set optional", Optional(GetSplitUStringType(), Split(u"a,b")), 1, {Str("b"), Str("a")}},
        {"list, flag 1", UStrings({u"a", u"b"}), 1, {Str("b"), Str("a")}},
        {"list of no objects, flag 0", UStrings({u"a"}), 0, {UStr(u"")}},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.what);
        TwValueList list(GetAnyType());
        c.value.GetType()->AppendToList(list, c.value.GetValue(), c.flag);
        // Has to stop the test on a mismatch, because the loop below indexes expected by the
        // list's count.
        ASSERT_EQ(list.Count(), c.expected.size());
        for (uint16_t i = 0; i < list.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(SameValue(*static_cast<const TwValueHolder*>(list.GetObject(i)), c.expected[i]));
        }
    }
}

TEST(TwAppendToListTest, AppendToListLeavesListsOfOtherElementsAlone) {
    // The elements are UString here, so even two tokens with flag 1 must leave the list empty.
    TwValueList list(GetUStringType());
    const TwValueHolder value = Split(u"a,b");
    value.GetType()->AppendToList(list, value.GetValue(), 1);
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
