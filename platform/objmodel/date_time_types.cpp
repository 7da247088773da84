/*
 * Gives calendar values their remote types and moves them in and out of anys. Each type pairs a
 * write function with a read function that must take the same words in the same order. The ToAny
 * functions tag a value with its type, and the FromAny functions ask for that same type back.
 * DateTime is built from the Date and Time functions, both on the wire and as a struct with two
 * members.
 */
#include "platform/objmodel/date_time_types.h"

#include "platform/binding/immortal.h"
#include "platform/binding/marshal.h"
#include "platform/binding/native_type.h"
#include "platform/objmodel/word_value_type.h"

#include <utility>

namespace objmodel {

namespace {

using binding::Any;
using binding::MarshalStream;
using binding::TypeClass;
using binding::TypeDescription;
using binding::UString;

// The date word is unsigned; it travels as the 32-bit pattern (modular
// conversion both ways).
void WriteDate(MarshalStream& s, tools::Date d) { s.WriteInt32(static_cast<int32_t>(d.GetDate())); }
// 20240315 goes out and comes back as the same number. A word above the signed range survives too:
// 4294967295 travels as -1 and is read as 4294967295.
tools::Date ReadDate(MarshalStream& s) { return tools::Date(static_cast<uint32_t>(s.ReadInt32())); }
void WriteTime(MarshalStream& s, tools::Time t) { s.WriteInt32(t.GetTime()); }
tools::Time ReadTime(MarshalStream& s) { return tools::Time(s.ReadInt32()); }

void WriteDateTime(MarshalStream& s, tools::DateTime dt) {
    WriteDate(s, dt.GetDate());
    WriteTime(s, dt.GetTime());
}
tools::DateTime ReadDateTime(MarshalStream& s) {
    // The date is read in a statement of its own because C++ does not fix the order in which
    // arguments are evaluated. With both reads inside the constructor call, the words 20240315 and
    // 9300000 could end up swapped.
    const tools::Date date = ReadDate(s);
    return tools::DateTime(date, ReadTime(s));
}

void WriteSeconds(MarshalStream& s, int32_t seconds) { s.WriteInt32(seconds); }
int32_t ReadSeconds(MarshalStream& s) { return s.ReadInt32(); }

// DateTime also shows its two parts as members, for code that walks structs.
class DateTimeValueType final : public WordValueType<tools::DateTime> {
public:
    DateTimeValueType() : WordValueType(u"kelvarn.one.util.DateTime", WriteDateTime, ReadDateTime) {}

    uint32_t MemberCount() const noexcept override { return 2; }
    // Member 0 comes out as a Date any and member 1 as a Time any. A higher number clears out, so
    // the caller is not left with the value of an earlier call.
    void GetMember(Any& out, const void* value, uint32_t member) const override {
        const auto& dt = *static_cast<const tools::DateTime*>(value);
        if (member == 0)
            out = ToAny(dt.GetDate());
        else if (member == 1)
            out = ToAny(dt.GetTime());
        else
            out.Clear();
    }
    // Replaces one part and keeps the other: setting member 1 to 09:30 leaves the day as it was.
    // An any of the wrong type, such as a Time for member 0, changes nothing and raises nothing,
    // as does a member number above 1.
    void SetMember(void* value, uint32_t member, const Any& in) const override {
        auto& dt = *static_cast<tools::DateTime*>(value);
        if (member == 0) {
            tools::Date date = dt.GetDate();
            if (FromAny(in, date)) dt.SetDate(date);
        } else if (member == 1) {
            tools::Time time = dt.GetTime();
            if (FromAny(in, time)) dt.SetTime(time);
        }
    }
};

}  // namespace

// Never destroyed: the binding's registry keeps pointers to them for good.
const TypeDescription* DateType() {
    static binding::detail::Immortal<const WordValueType<tools::Date>> type(u"kelvarn.one.util.Date", WriteDate,
                                                                            ReadDate);
    static const TypeDescription* registered = Registered(type.get());
    return registered;
}

const TypeDescription* TimeType() {
    static binding::detail::Immortal<const WordValueType<tools::Time>> type(u"kelvarn.one.util.Time", WriteTime,
                                                                            ReadTime);
    static const TypeDescription* registered = Registered(type.get());
    return registered;
}

const TypeDescription* DateTimeType() {
    static binding::detail::Immortal<const DateTimeValueType> type;
    static const TypeDescription* registered = Registered(type.get());
    return registered;
}

// A type of its own around int32_t keeps durations apart from plain integers: an any holding an
// ordinary 32-bit number is refused by DurationFromAny.
const TypeDescription* DurationType() {
    static binding::detail::Immortal<const WordValueType<int32_t>> type(u"kelvarn.one.util.Duration", WriteSeconds,
                                                                        ReadSeconds);
    static const TypeDescription* registered = Registered(type.get());
    return registered;
}

namespace {
// Anys from peers name their type; it must be known before the first arrives.
[[maybe_unused]] const bool kRegisteredAtLoad = (DateType(), TimeType(), DateTimeType(), DurationType(), true);
}  // namespace

// The type given must match the value pointed to, because it decides how the any treats those
// bytes.
Any ToAny(tools::Date date) { return Any(DateType(), &date); }
Any ToAny(tools::Time time) { return Any(TimeType(), &time); }
Any ToAny(const tools::DateTime& dateTime) { return Any(DateTimeType(), &dateTime); }
// Named apart from ToAny because an int32_t overload would turn ordinary integers into durations.
Any DurationToAny(int32_t seconds) { return Any(DurationType(), &seconds); }

// The type has to match exactly: a DateTime any is not accepted here, though it contains a date.
bool FromAny(const Any& any, tools::Date& out) { return Take(any, DateType(), out); }
bool FromAny(const Any& any, tools::Time& out) { return Take(any, TimeType(), out); }
bool FromAny(const Any& any, tools::DateTime& out) { return Take(any, DateTimeType(), out); }
bool DurationFromAny(const Any& any, int32_t& seconds) { return Take(any, DurationType(), seconds); }

}  // namespace objmodel
