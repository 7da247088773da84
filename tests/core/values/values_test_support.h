// Small helpers shared by the value tests: holders of each basic type, a
// plain test descriptor, hex dumps of stream bytes, and values into remote
// anys and back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/TwBuiltinTypes.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"
#include "core/values/TwUStringStream.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "core/values/TwValueType.h"
#include "platform/binding/any.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"
#include "platform/tools/memory_stream.h"
#include "platform/tools/string.h"

#include "tests/support/test_support.h"

namespace values_test {

// A descriptor with the generic template's behaviour and the default match.
class TestIntType : public TwValueType<int32_t> {
public:
    explicit TestIntType(const char16_t* name) : TwValueType(name) {}
};

template <class T>
TwValueHolder Hold(TwNamedObject* type, const T& value) {
    TwValueHolder h;
    h.SetValue(&value, type);
    return h;
}

inline TwValueHolder Bool(bool v) { return Hold(GetBoolType(), static_cast<uint8_t>(v ? 1 : 0)); }
inline TwValueHolder Int16(int16_t v) { return Hold(GetInt16Type(), v); }
inline TwValueHolder UInt16(uint16_t v) { return Hold(GetUInt16Type(), v); }
inline TwValueHolder UInt32(uint32_t v) { return Hold(GetUInt32Type(), v); }
inline TwValueHolder Int32(int32_t v) { return Hold(GetInt32Type(), v); }
inline TwValueHolder Double(double v) { return Hold(GetDoubleType(), v); }
inline TwValueHolder Time(int32_t hhmmsshh) { return Hold(GetTimeType(), tools::Time(hhmmsshh)); }
inline TwValueHolder Date(uint32_t yyyymmdd) { return Hold(GetDateType(), tools::Date(yyyymmdd)); }
inline TwValueHolder DateTime(uint32_t yyyymmdd, int32_t hhmmsshh) {
    return Hold(GetDateTimeType(), tools::DateTime(tools::Date(yyyymmdd), tools::Time(hhmmsshh)));
}
inline TwValueHolder Str(std::string_view v) { return Hold(GetStringType(), tools::String(v)); }
inline TwValueHolder UStr(std::u16string_view v) { return Hold(GetUStringType(), binding::UString(v)); }
inline TwValueHolder Split(std::u16string_view v) { return Hold(GetSplitUStringType(), binding::UString(v)); }
inline TwValueHolder Duration(int32_t v) { return Hold(GetDurationType(), v); }
inline TwValueHolder Any(const TwValueHolder& inner) { return Hold(GetAnyType(), inner); }
inline TwValueHolder Void() { return TwValueHolder(); }
// An optional ?X holder: unset when inner is void, else set to inner's value.
inline TwValueHolder Optional(TwNamedObject* target, const TwValueHolder& inner) {
    TwValueHolder h;
    h.CreateDefault(GetOptionalType(target));
    if (inner.GetType() == target) AssignOptionalValue(h.GetType(), inner.GetValue(), h.GetMutableValue());
    return h;
}

// A []UString holder of the texts.
inline TwValueHolder UStrings(std::initializer_list<std::u16string_view> texts) {
    TwValueHolder h;
    h.CreateDefault(GetSequenceType(GetUStringType()));
    auto* list = static_cast<TwValueList*>(h.GetMutableValue());
    for (std::u16string_view t : texts) {
        const binding::UString s(t);
        list->Insert(list->Count(), &s);
    }
    return h;
}

inline const TwValueList& ListOf(const TwValueHolder& h) { return *static_cast<const TwValueList*>(h.GetValue()); }

// Same type, and that type says equal.
inline bool SameValue(const TwValueHolder& a, const TwValueHolder& b) {
    return a.GetType() == b.GetType() && a.GetType()->Equals(a.GetValue(), b.GetValue());
}

// A value through its type's remote form, and an any read by a type.
inline binding::Any ToAny(const TwValueHolder& h, uint8_t flag = 0) {
    binding::Any out;
    h.GetType()->ToRoxAny(out, h.GetValue(), flag, nullptr);
    return out;
}

inline TwValueHolder FromAny(const TwNamedObject* type, const binding::Any& any, uint8_t flag = 0) {
    TwValueHolder out;
    type->FromRoxAny(out, any, flag);
    return out;
}

inline binding::Any StringAny(const char16_t* text) {
    binding::Any a;
    a.SetString(text);
    return a;
}

inline binding::Any Int32Any(int32_t v) {
    binding::Any a;
    a.SetInt32(v);
    return a;
}

inline std::string Hex(const uint8_t* p, size_t n) {
    std::string out;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", p[i]);
        out += buf;
    }
    return out;
}

inline std::string Hex(const tools::MemoryStream& s) { return Hex(s.GetData(), s.GetLength()); }

using test_support::Bytes;

// A value in its type's stream form (current format version).
inline std::vector<uint8_t> WriteValue(const TwValueHolder& h) {
    tools::MemoryStream out;
    out.SetVersion(kTwStreamVersionCurrent);
    h.GetType()->Write(h.GetValue(), out);
    EXPECT_TRUE(out.Good());
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
}

// Reads bytes into a fresh default value of type; the stream is returned for
// its error state.
inline TwValueHolder ReadValue(TwNamedObject* type, const std::vector<uint8_t>& bytes,
                               tools::StreamError* error = nullptr, uint32_t* consumed = nullptr) {
    tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetVersion(kTwStreamVersionCurrent);
    TwValueHolder h;
    h.CreateDefault(type);
    type->Read(h.GetMutableValue(), in);
    if (error) *error = in.GetError();
    if (consumed) *consumed = in.Tell();
    return h;
}

inline std::string HexOf(const std::vector<uint8_t>& b) { return Hex(b.data(), b.size()); }

// The stream form as hex, without checking the stream.
inline std::string Written(const TwValueHolder& h) {
    tools::MemoryStream out;
    out.SetVersion(kTwStreamVersionCurrent);
    h.GetType()->Write(h.GetValue(), out);
    return Hex(out);
}

// Reads hex bytes over the holder's own value.
inline void ReadInto(TwValueHolder& h, const char* hex, tools::StreamError expected = tools::StreamError::None) {
    const std::vector<uint8_t> bytes = Bytes(hex);
    tools::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.SetVersion(kTwStreamVersionCurrent);
    h.GetType()->Read(h.GetMutableValue(), in);
    EXPECT_EQ(in.GetError(), expected) << hex;
}

inline bool Matches(const TwValueHolder& value, uint16_t op, const TwValueHolder& operand) {
    return value.GetType()->Match(value.GetValue(), op, operand);
}

}  // namespace values_test
