// "TwSplitUString" values: conversion from "UString" and the comma tokens.
#include "core/values/TwSplitUStringType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwValueHolder.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

using binding::UString;

TEST(TwSplitUStringTypeTest, SplitUStringConvert) {
    TwValueHolder out;
    GetSplitUStringType()->Convert(out, UStr(u"a, b"));
    ASSERT_EQ(out.GetType(), GetSplitUStringType());
    // Conversion changes the type and keeps the text whole; splitting at the commas is left to the
    // token functions.
    EXPECT_EQ(*static_cast<const binding::UString*>(out.GetValue()), binding::UString(u"a, b"));

    const TwValueHolder number = Int32(4);
    // A value that is no text is passed on unchanged, sharing its body, and not refused.
    GetSplitUStringType()->Convert(out, number);
    EXPECT_TRUE(out.SharesBodyWith(number));

    // An optional in-holder is unwrapped by the default.
    GetSplitUStringType()->Convert(out, Optional(GetUStringType(), UStr(u"x")));
    // The result is the plain "UString" from inside the optional, not yet a "TwSplitUString".
    EXPECT_EQ(out.GetType(), GetUStringType());

    // Converting a holder into itself keeps its value.
    TwValueHolder self = UStr(u"same");
    GetSplitUStringType()->Convert(self, self);
    EXPECT_EQ(*static_cast<const binding::UString*>(self.GetValue()), binding::UString(u"same"));
}

struct TokenCase {
    const char16_t* text;
    uint16_t count;
    uint16_t index;
    const char16_t* token;
};

TEST(TwSplitUStringTypeTest, CommaTokensAreCountedAndTrimmed) {
    // An empty text has no tokens, while "a," has two, the last one empty. Only spaces are
    // trimmed, so " x\t " gives "x" with its tab.
    const TokenCase cases[] = {
        {u"a, b ,c", 3, 1, u"b"},     {u"a, b ,c", 3, 2, u"c"},   {u"", 0, 0, u""},
        {u"a,", 2, 1, u""},           {u"   ", 1, 0, u""},        {u" x\t ", 1, 0, u"x\t"},
        {u"a, b ,c", 3, 9, u""},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(binding::Narrow(UString(c.text)) + " #" + std::to_string(c.index));
        EXPECT_EQ(CountCommaTokens(UString(c.text)), c.count);
        // Starting from a stale text proves that an index past the end, such as 9 of 3, empties
        // the result.
        UString out(u"stale");
        GetCommaToken(UString(c.text), out, c.index);
        EXPECT_EQ(out, UString(c.token));
    }
}

}  // namespace
