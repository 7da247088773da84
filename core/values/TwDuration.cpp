#include "core/values/TwDuration.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kMinDuration = std::numeric_limits<int32_t>::min();
constexpr int64_t kMaxDuration = std::numeric_limits<int32_t>::max();

// Conversion of an out-of-range unsigned value to int32_t is modular (C++20),
// so the sum wraps without undefined behaviour.
constexpr int32_t WrappingAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
static_assert(WrappingAdd(std::numeric_limits<int32_t>::max(), 1) == std::numeric_limits<int32_t>::min());

// The first and last moments a date-time can be moved to (the tools range).
constexpr tools::Date kFirstDate(0, 1, 1);
constexpr tools::Date kLastDate(tools::Date::kMaxYear * 10000 + 1231);
constexpr tools::Time kLastTime(23, 59, 59);

}  // namespace

TwDuration& TwDuration::Add(TwDuration other) {
    seconds_ = WrappingAdd(seconds_, other.seconds_);
    return *this;
}

TwDuration AddDurations(TwDuration a, TwDuration b) { return a.Add(b); }

TwDuration DurationBetween(const tools::DateTime& from, const tools::DateTime& to) {
    const tools::Date base = from < to ? from.GetDate() : to.GetDate();
    // 64-bit: dates far apart give spans beyond 32 bits, which saturate
    // rather than come back with the wrong sign.
    const int64_t span = to.SecondsSince(base) - from.SecondsSince(base);
    return static_cast<int32_t>(std::clamp(span, kMinDuration, kMaxDuration));
}

tools::DateTime AddDurationToDateTime(const tools::DateTime& dt, TwDuration d) {
    // Counting from the first day of the range keeps the sum non-negative for
    // every result inside it, so one path serves both signs; what lies
    // outside stops at the range's first or last moment instead of giving a
    // clamped date with a time that does not belong to it.
    const int64_t seconds = dt.SecondsSince(kFirstDate) + d.GetSeconds();
    if (seconds < 0) return tools::DateTime(kFirstDate, tools::Time(0));
    if (seconds > tools::DateTime(kLastDate, kLastTime).SecondsSince(kFirstDate)) return tools::DateTime(kLastDate, kLastTime);
    return tools::DateTime::AfterMidnight(kFirstDate, seconds);
}

tools::String DurationToText(TwDuration d) {
    const int64_t v = d.GetSeconds();
    tools::String text(v > 0 ? "+" : "-");
    text.AppendNumber(v < 0 ? -v : v);
    return text;
}

TwDuration DurationFromText(const tools::String& text) {
    const int64_t sign = text[0] == '+' ? 1 : -1;
    // Every digit counts, where a cut after eight would read +1234567890 as
    // 12,345,678: a wrong value is worse than a clamped one.
    const int64_t magnitude = text.Copy(1).ToUInt32();  // saturates at 2^32 − 1
    return static_cast<int32_t>(std::clamp(sign * magnitude, kMinDuration, kMaxDuration));
}

tools::Stream& WriteDurationToStream(tools::Stream& stream, TwDuration d) {
    stream.WriteByte(d.GetSeconds() > 0 ? 1 : 0);
    stream.WriteInt32(d.GetSeconds());
    return stream;
}

tools::Stream& ReadDurationFromStream(tools::Stream& stream, int32_t& d) {
    uint8_t positive = 0;
    int32_t v = 0;
    if (!stream.ReadByte(positive) || !stream.ReadInt32(v)) return stream;
    // Flag 0 means minus the absolute value; negating only positive values
    // keeps INT32_MIN intact.
    if (positive == 0 && v > 0) v = -v;
    d = v;
    return stream;
}

tools::Stream& ReadDurationFromStream(tools::Stream& stream, TwDuration& d) {
    int32_t v = d;
    ReadDurationFromStream(stream, v);
    d = v;
    return stream;
}
