// Small helpers shared by the value tests: holders of each basic type, a
// plain test descriptor, and hex dumps of stream bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/values/TwOptionalType.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueType.h"
#include "platform/tools/memory_stream.h"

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

// Parses "00 03 61" (blanks ignored) into bytes.
inline std::vector<uint8_t> Bytes(std::string_view hex) {
    std::vector<uint8_t> out;
    int nibble = -1;
    for (char c : hex) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        if (nibble < 0) {
            nibble = v;
        } else {
            out.push_back(static_cast<uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return out;
}

inline bool Matches(const TwValueHolder& value, uint16_t op, const TwValueHolder& operand) {
    return value.GetType()->Match(value.GetValue(), op, operand);
}

}  // namespace values_test
