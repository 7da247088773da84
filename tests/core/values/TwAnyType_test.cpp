// "TwAny" values: the stream form (type name, then value) and its bounds,
// shared copies, and the remote form, which carries the held value itself.
#include "core/values/TwAnyType.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/any.h"
#include "platform/binding/sequence.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

using RoxAny = binding::Any;
using binding::Sequence;

// Puts values held in a TwAny through its stream form and through binding::Any, and checks what
// comes back, errors included. A TwAny value is itself a TwValueHolder, so the tests cast
// GetValue() to TwValueHolder to reach the held value and its type. On the stream stand a two-byte
// name length, high byte first, the type name and then the value's own bytes; void adds none. The
// stream form keeps a TwAny inside a TwAny, while the remote form drops such levels. Both
// directions of reading are bounded in depth and end in void when the bound is passed.
TEST(TwAnyTypeTest, AnyStreamsTheTypeNameThenTheValue) {
    EXPECT_EQ(HexOf(WriteValue(Any(UStr(u"Hi")))), "00 07 55 53 74 72 69 6E 67 00 02 48 69");
    EXPECT_EQ(HexOf(WriteValue(Any(Void()))), "00 06 54 77 56 6F 69 64");

    const TwValueHolder back = ReadValue(GetAnyType(), WriteValue(Any(UStr(u"Hi"))));
    const auto& inner = *static_cast<const TwValueHolder*>(back.GetValue());
    EXPECT_EQ(inner.GetType(), GetUStringType());
    EXPECT_TRUE(GetAnyType()->Equals(back.GetValue(), Any(UStr(u"Hi")).GetValue()));

    const TwValueHolder voidBack = ReadValue(GetAnyType(), WriteValue(Any(Void())));
    EXPECT_EQ(static_cast<const TwValueHolder*>(voidBack.GetValue())->GetType(), GetVoidType());
}

TEST(TwAnyTypeTest, AnyReadsDerivedTypeNames) {
    TwValueHolder list;
    list.CreateDefault(GetSequenceType(GetInt32Type()));
    auto* l = static_cast<TwValueList*>(list.GetMutableValue());
    const int32_t v = 9;
    l->Insert(0, &v);
    // The type name written here is a derived one with a "[]" prefix, so the reader has to resolve
    // it from its element type before it can read the list.
    const TwValueHolder back = ReadValue(GetAnyType(), WriteValue(Any(list)));
    EXPECT_TRUE(GetAnyType()->Equals(back.GetValue(), Any(list).GetValue()));
}

TEST(TwAnyTypeTest, AnyRefusesUnknownOrTooDeepTypes) {
    std::vector<uint8_t> nested;
    // Each round names TwAny as the held type, one level deeper. The chain ends in a complete void
    // value, so depth is the one reason left for the read to fail.
    for (int i = 0; i < TwAnyType::kMaxNesting + 5; ++i) {
        for (uint8_t b : Bytes("00 05 54 77 41 6E 79")) nested.push_back(b);  // "TwAny"
    }
    for (uint8_t b : Bytes("00 06 54 77 56 6F 69 64")) nested.push_back(b);  // "TwVoid"

    std::string deepName;
    // The <= gives kMaxDerivedLevels + 1 prefixes, one more than the limit.
    for (int i = 0; i <= TwAnyType::kMaxDerivedLevels; ++i) deepName += "[]";
    deepName += "BOOL";
    // The high length byte is fixed at 0, so deepName must stay below 256 characters if the limit
    // is ever raised.
    std::vector<uint8_t> deep = {0, static_cast<uint8_t>(deepName.size())};
    deep.insert(deep.end(), deepName.begin(), deepName.end());
    // Two zero bytes are the count of an empty sequence; the data is complete and the name alone
    // is at fault.
    deep.push_back(0);
    deep.push_back(0);

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
        tools::StreamError error;
    };
    const Bad cases[] = {
        {"unregistered name", Bytes("00 03 46 6F 6F 01"), tools::StreamError::ReadFailed},
        {"unknown derived name", Bytes("00 05 5B 5D 46 6F 6F"), tools::StreamError::ReadFailed},
        {"nested too deep", nested, tools::StreamError::ReadFailed},
        {"too many derived levels", deep, tools::StreamError::ReadFailed},
        {"cut name", Bytes("00 07 55 53"), tools::StreamError::EndOfData},
        {"empty", {}, tools::StreamError::EndOfData},
    };
    for (const Bad& c : cases) {
        tools::StreamError error = tools::StreamError::None;
        const TwValueHolder h = ReadValue(GetAnyType(), c.bytes, &error);
        EXPECT_EQ(error, c.error) << c.what;
        // A failed read leaves the outermost TwAny holding void, not the levels read before the
        // error.
        EXPECT_EQ(static_cast<const TwValueHolder*>(h.GetValue())->GetType(), GetVoidType()) << c.what;
    }

    // Nesting within the bound reads.
    std::vector<uint8_t> fine;
    for (int i = 0; i < 3; ++i) {
        for (uint8_t b : Bytes("00 05 54 77 41 6E 79")) fine.push_back(b);
    }
    for (uint8_t b : Bytes("00 04 42 4F 4F 4C 01")) fine.push_back(b);  // "BOOL" true
    tools::StreamError error = tools::StreamError::None;
    const TwValueHolder ok = ReadValue(GetAnyType(), fine, &error);
    EXPECT_EQ(error, tools::StreamError::None);
    // The held type is TwAny, not BOOL: reading a stream does not collapse the nesting.
    EXPECT_EQ(static_cast<const TwValueHolder*>(ok.GetValue())->GetType(), GetAnyType());
}

TEST(TwAnyTypeTest, AnyCopySharesTheHeldValue) {
    const TwValueHolder source = Any(UStr(u"shared"));
    TwValueHolder dest;
    dest.CreateDefault(GetAnyType());
    GetAnyType()->Assign(source.GetValue(), dest.GetMutableValue());
    const auto* a = static_cast<const TwValueHolder*>(source.GetValue());
    const auto* b = static_cast<const TwValueHolder*>(dest.GetValue());
    // Assigning one TwAny to another shares the body of the held value instead of copying the
    // text.
    EXPECT_TRUE(a->SharesBodyWith(*b));
}

TEST(TwAnyTypeTest, AnyHoldingInt32BecomesA32BitAnyNotANestedOne) {
    const RoxAny any = ToAny(Any(Int32(7)));
    ASSERT_EQ(any.Type(), binding::Int32Type());
    int32_t v = 0;
    ASSERT_TRUE(any.GetInt32(v));
    EXPECT_EQ(v, 7);

    const TwValueHolder back = FromAny(GetAnyType(), any);
    EXPECT_TRUE(SameValue(back, Any(Int32(7))));
}

TEST(TwAnyTypeTest, AnyNestedInAnAnyIsReadThrough) {
    RoxAny inner;
    inner.SetString(u"x");
    const RoxAny outer(binding::AnyType(), &inner);
    // The result is a single TwAny holding the text, with no level left for the outer any.
    EXPECT_TRUE(SameValue(FromAny(GetAnyType(), outer), Any(UStr(u"x"))));
}

TEST(TwAnyTypeTest, DeeplyNestedAnySequencesStopAtTheNestingLimit) {
    RoxAny any = Int32Any(1);
    // Each round makes the previous any the one element of a new sequence, which gives 200 levels.
    for (int i = 0; i < 200; ++i) {
        Sequence seq(binding::AnyType(), 1);
        seq.Element<RoxAny>(0) = any;
        RoxAny next;
        next.SetSequence(seq);
        any = std::move(next);
    }
    TwValueHolder h;
    HolderFromRoxAny(h, any);  // must return, not exhaust the stack
    // Past the limit the whole value becomes void, not a list cut off at some depth.
    EXPECT_EQ(h.GetType(), GetVoidType());
}

}  // namespace
