// Remote types of calendar values: Date, Time, DateTime and the duration.
// An any of one of these types holds the tools value itself (a duration: its
// signed 32-bit seconds), so value bytes move in and out unchanged. Each is a
// struct type with a fixed wire form of 32-bit words: Date its YYYYMMDD word,
// Time its HHMMSShh word, DateTime the date word then the time word, a
// duration its seconds. Every word is representable, so a reader refuses only
// data that ends early. The types are registered by name at load.
#pragma once

#include "platform/binding/any.h"
#include "platform/binding/type_description.h"
#include "platform/tools/date_time.h"

#include <cstdint>

namespace objmodel {

// Each getter returns the same object every time.
const binding::TypeDescription* DateType();      // tools::Date
const binding::TypeDescription* TimeType();      // tools::Time
const binding::TypeDescription* DateTimeType();  // tools::DateTime; members 0 date, 1 time
const binding::TypeDescription* DurationType();  // int32_t seconds

binding::Any ToAny(tools::Date date);
binding::Any ToAny(tools::Time time);
binding::Any ToAny(const tools::DateTime& dateTime);
binding::Any DurationToAny(int32_t seconds);

// Each is false, out untouched, when the any holds another type.
[[nodiscard]] bool FromAny(const binding::Any& any, tools::Date& out);
[[nodiscard]] bool FromAny(const binding::Any& any, tools::Time& out);
[[nodiscard]] bool FromAny(const binding::Any& any, tools::DateTime& out);
[[nodiscard]] bool DurationFromAny(const binding::Any& any, int32_t& seconds);

}  // namespace objmodel
