// The basic types: defaults, copies, stream forms and conversion.
#include "core/values/TwValueType.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueList.h"
#include "platform/tools/date_time.h"
#include "platform/tools/memory_stream.h"
#include "values_test_support.h"

using namespace values_test;

namespace {

std::vector<uint8_t> WriteValue(const TwValueHolder& h) {
    tools::MemoryStream out;
    out.SetVersion(kTwStreamVersionCurrent);
    h.GetType()->Write(h.GetValue(), out);
    EXPECT_TRUE(out.Good());
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
}

// Reads bytes into a fresh default value of type; the stream is returned for
// its error state.
TwValueHolder ReadValue(TwNamedObject* type, const std::vector<uint8_t>& bytes, tools::StreamError* error = nullptr,
                        uint32_t* consumed = nullptr) {
    tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetVersion(kTwStreamVersionCurrent);
    TwValueHolder h;
    h.CreateDefault(type);
    type->Read(h.GetMutableValue(), in);
    if (error) *error = in.GetError();
    if (consumed) *consumed = in.Tell();
    return h;
}

std::string HexOf(const std::vector<uint8_t>& b) { return Hex(b.data(), b.size()); }

struct RoundTrip {
    const char* what;
    TwValueHolder value;
    size_t bytes;
};

TEST(TwValueTypeTest, EveryBasicTypeStreamsAndReadsBack) {
    const RoundTrip cases[] = {
        {"BOOL", Bool(true), 1},
        {"INT16", Int16(-12345), 2},
        {"UINT16", UInt16(65535), 2},
        {"UINT32", UInt32(4000000000u), 4},
        {"INT32", Int32(-2000000000), 4},
        {"double", Double(-0.125), 8},
        {"Time", Time(23595999), 4},
        {"Date", Date(20240229), 4},
        {"String", Str("abc\xC3\xA9"), 2 + 5},
        {"TwDuration", Duration(-3600), 5},
        {"TwAny of INT16", Any(Int16(7)), 2 + 5 + 2},
        {"UString", UStr(u"h\u00e9\u20ac"), 2 + 1 + 2 + 3},
        {"TwSplitUString", Split(u"a, b"), 2 + 4},
        {"DateTime", DateTime(19990105, 10000000), 8},
        {"TwVoid", Void(), 0},
        {"?UString set", Optional(GetUStringType(), UStr(u"x")), 1 + 3},
        {"?UString unset", Optional(GetUStringType(), Void()), 1},
    };
    for (const RoundTrip& c : cases) {
        const std::vector<uint8_t> bytes = WriteValue(c.value);
        EXPECT_EQ(bytes.size(), c.bytes) << c.what;
        tools::StreamError error;
        uint32_t consumed = 0;
        const TwValueHolder back = ReadValue(c.value.GetType(), bytes, &error, &consumed);
        EXPECT_EQ(error, tools::StreamError::None) << c.what;
        EXPECT_EQ(consumed, bytes.size()) << c.what;
        EXPECT_TRUE(c.value.GetType()->Equals(c.value.GetValue(), back.GetValue())) << c.what;
    }
}

TEST(TwValueTypeTest, NumbersUseTheStreamsLittleEndianForm) {
    EXPECT_EQ(HexOf(WriteValue(Int16(-2))), "FE FF");
    EXPECT_EQ(HexOf(WriteValue(UInt32(0x01020304))), "04 03 02 01");
    EXPECT_EQ(HexOf(WriteValue(DateTime(19990105, 10000000))), "59 06 31 01 80 96 98 00");
    EXPECT_EQ(HexOf(WriteValue(Str("ab"))), "02 00 61 62");
}

TEST(TwValueTypeTest, DurationSignByte) {
    struct Written {
        int32_t value;
        const char* hex;
    };
    const Written writes[] = {{0, "00 00 00 00 00"}, {-5, "00 FB FF FF FF"}, {5, "01 05 00 00 00"}};
    for (const Written& c : writes) {
        EXPECT_EQ(HexOf(WriteValue(Duration(c.value))), c.hex) << c.value;
    }
    struct Read {
        const char* hex;
        int32_t expected;
    };
    const Read reads[] = {
        {"00 00 00 00 00", 0},
        {"00 05 00 00 00", -5},           // a zero sign byte makes the value negative
        {"00 FB FF FF FF", -5},
        {"01 05 00 00 00", 5},
        {"01 FB FF FF FF", -5},           // a set sign byte keeps the value as it is
        {"00 00 00 00 80", std::numeric_limits<int32_t>::min()},
        {"00 FF FF FF 7F", -std::numeric_limits<int32_t>::max()},
    };
    for (const Read& c : reads) {
        const TwValueHolder h = ReadValue(GetDurationType(), Bytes(c.hex));
        EXPECT_EQ(*static_cast<const int32_t*>(h.GetValue()), c.expected) << c.hex;
    }
}

TEST(TwValueTypeTest, AnyStreamsTheTypeNameThenTheValue) {
    EXPECT_EQ(HexOf(WriteValue(Any(UStr(u"Hi")))), "00 07 55 53 74 72 69 6E 67 00 02 48 69");
    EXPECT_EQ(HexOf(WriteValue(Any(Void()))), "00 06 54 77 56 6F 69 64");

    const TwValueHolder back = ReadValue(GetAnyType(), WriteValue(Any(UStr(u"Hi"))));
    const auto& inner = *static_cast<const TwValueHolder*>(back.GetValue());
    EXPECT_EQ(inner.GetType(), GetUStringType());
    EXPECT_TRUE(GetAnyType()->Equals(back.GetValue(), Any(UStr(u"Hi")).GetValue()));

    const TwValueHolder voidBack = ReadValue(GetAnyType(), WriteValue(Any(Void())));
    EXPECT_EQ(static_cast<const TwValueHolder*>(voidBack.GetValue())->GetType(), GetVoidType());
}

TEST(TwValueTypeTest, AnyReadsDerivedTypeNames) {
    TwValueHolder list;
    list.CreateDefault(GetSequenceType(GetInt32Type()));
    auto* l = static_cast<TwValueList*>(list.GetMutableValue());
    const int32_t v = 9;
    l->Insert(0, &v);
    const TwValueHolder back = ReadValue(GetAnyType(), WriteValue(Any(list)));
    EXPECT_TRUE(GetAnyType()->Equals(back.GetValue(), Any(list).GetValue()));
}

TEST(TwValueTypeTest, AnyRefusesUnknownOrTooDeepTypes) {
    std::vector<uint8_t> nested;
    for (int i = 0; i < TwAnyType::kMaxNesting + 5; ++i) {
        for (uint8_t b : Bytes("00 05 54 77 41 6E 79")) nested.push_back(b);  // "TwAny"
    }
    for (uint8_t b : Bytes("00 06 54 77 56 6F 69 64")) nested.push_back(b);  // "TwVoid"

    std::string deepName;
    for (int i = 0; i <= TwAnyType::kMaxDerivedLevels; ++i) deepName += "[]";
    deepName += "BOOL";
    std::vector<uint8_t> deep = {0, static_cast<uint8_t>(deepName.size())};
    deep.insert(deep.end(), deepName.begin(), deepName.end());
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
    EXPECT_EQ(static_cast<const TwValueHolder*>(ok.GetValue())->GetType(), GetAnyType());
}

TEST(TwValueTypeTest, AnyCopySharesTheHeldValue) {
    const TwValueHolder source = Any(UStr(u"shared"));
    TwValueHolder dest;
    dest.CreateDefault(GetAnyType());
    GetAnyType()->Assign(source.GetValue(), dest.GetMutableValue());
    const auto* a = static_cast<const TwValueHolder*>(source.GetValue());
    const auto* b = static_cast<const TwValueHolder*>(dest.GetValue());
    EXPECT_TRUE(a->SharesBodyWith(*b));
}

class FixedClock final : public tools::Clock {
public:
    tools::DateTime Now() const override { return {tools::Date(2024, 2, 29), tools::Time(13, 45, 10)}; }
    tools::DateTime NowUtc() const override { return Now(); }
};

TEST(TwValueTypeTest, DefaultsComeFromTheToolsClock) {
    FixedClock clock;
    tools::SetClock(&clock);
    TwValueHolder date, time, dateTime;
    date.CreateDefault(GetDateType());
    time.CreateDefault(GetTimeType());
    dateTime.CreateDefault(GetDateTimeType());
    tools::ResetClock();

    EXPECT_EQ(*static_cast<const tools::Date*>(date.GetValue()), tools::Date(2024, 2, 29));
    EXPECT_EQ(*static_cast<const tools::Time*>(time.GetValue()), tools::Time(13, 45, 10));
    EXPECT_EQ(*static_cast<const tools::DateTime*>(dateTime.GetValue()),
              tools::DateTime(tools::Date(2024, 2, 29), tools::Time(13, 45, 10)));
}

TEST(TwValueTypeTest, OtherDefaults) {
    TwNamedObject* zeroTypes[] = {GetBoolType(), GetInt16Type(), GetUInt16Type(), GetUInt32Type(),
                                  GetInt32Type(), GetDoubleType(), GetDurationType()};
    for (TwNamedObject* type : zeroTypes) {
        TwValueHolder h;
        h.CreateDefault(type);
        const auto* bytes = static_cast<const uint8_t*>(h.GetValue());
        for (uint32_t i = 0; i < type->GetSize(); ++i) EXPECT_EQ(bytes[i], 0) << binding::Narrow(type->GetName());
    }
    TwValueHolder s, u, a;
    s.CreateDefault(GetStringType());
    u.CreateDefault(GetSplitUStringType());
    a.CreateDefault(GetAnyType());
    EXPECT_TRUE(static_cast<const tools::String*>(s.GetValue())->IsEmpty());
    EXPECT_TRUE(static_cast<const binding::UString*>(u.GetValue())->IsEmpty());
    EXPECT_EQ(static_cast<const TwValueHolder*>(a.GetValue())->GetType(), GetVoidType());
    EXPECT_EQ(GetVoidType()->GetSize(), 0u);
}

TEST(TwValueTypeTest, SplitUStringConvert) {
    TwValueHolder out;
    GetSplitUStringType()->Convert(out, UStr(u"a, b"));
    ASSERT_EQ(out.GetType(), GetSplitUStringType());
    EXPECT_EQ(*static_cast<const binding::UString*>(out.GetValue()), binding::UString(u"a, b"));

    const TwValueHolder number = Int32(4);
    GetSplitUStringType()->Convert(out, number);
    EXPECT_TRUE(out.SharesBodyWith(number));

    // An optional in-holder is unwrapped by the default.
    GetSplitUStringType()->Convert(out, Optional(GetUStringType(), UStr(u"x")));
    EXPECT_EQ(out.GetType(), GetUStringType());

    // Converting a holder into itself keeps its value.
    TwValueHolder self = UStr(u"same");
    GetSplitUStringType()->Convert(self, self);
    EXPECT_EQ(*static_cast<const binding::UString*>(self.GetValue()), binding::UString(u"same"));
}

TEST(TwValueTypeTest, CreateValueAlignsAndDeleteValueTakesNull) {
    void* storage = reinterpret_cast<void*>(1);
    CreateValue(GetVoidType(), nullptr, &storage);
    EXPECT_EQ(storage, nullptr);
    DeleteValue(GetVoidType(), nullptr);

    const binding::UString source(u"copy me");
    CreateValue(GetUStringType(), &source, &storage);
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(storage) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(*static_cast<binding::UString*>(storage), source);
    DeleteValue(GetUStringType(), storage);
}

}  // namespace
