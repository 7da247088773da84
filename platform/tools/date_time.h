// Calendar values of the tools layer: Date (YYYYMMDD), Time (HHMMSShh) and
// DateTime, with day arithmetic over a day number (days since 0001-01-01 of
// the proleptic Gregorian calendar), and the clock that today and now read.
//
// Fields are stored as decimal digits and may name days that do not exist
// (31 April, day 0): setting a field never corrects the others, and only
// IsValid tells. Arithmetic reads such a date by carrying its fields
// (20240431 counts as 20240501, 20240400 as 20240331, month 13 as January of
// the next year) and always yields a real day; results are kept within
// 0000-01-01 .. 429495-12-31, the days a 32-bit YYYYMMDD can hold, so no
// overflow and no loop can come from any stored value.
#pragma once

#include <compare>
#include <cstdint>

namespace tools {

class Date {
public:
    // Last year whose every day fits in 32 bits as YYYYMMDD.
    static constexpr uint32_t kMaxYear = 429495;

    constexpr Date() = default;  // 0: no date
    constexpr explicit Date(uint32_t yyyymmdd) : value_(yyyymmdd) {}
    // Months and days keep two digits: 100 and above are taken modulo 100.
    constexpr Date(uint16_t year, uint16_t month, uint16_t day)
        : value_(uint32_t{year} * 10000u + (month % 100u) * 100u + day % 100u) {}

    static Date Today();  // local date of the current clock

    constexpr uint32_t GetDate() const { return value_; }
    constexpr uint32_t GetYear() const { return value_ / 10000u; }
    constexpr uint16_t GetMonth() const { return static_cast<uint16_t>(value_ / 100u % 100u); }
    constexpr uint16_t GetDay() const { return static_cast<uint16_t>(value_ % 100u); }

    // Each replaces one field and leaves the others as they are.
    void SetYear(uint16_t year) { *this = Date(year, GetMonth(), GetDay()); }
    void SetMonth(uint16_t month) { value_ = GetYear() * 10000u + (month % 100u) * 100u + GetDay(); }
    void SetDay(uint16_t day) { value_ = value_ - GetDay() + day % 100u; }

    // A day of the Gregorian calendar in the years 1 to 9999.
    bool IsValid() const;
    static bool IsLeapYear(uint32_t year);
    // Days of the month named by the month field in the year field; 0 when
    // the month field is not 1 to 12.
    uint16_t GetDaysInMonth() const;
    // 0 Monday .. 6 Sunday, of the day this date counts as.
    uint16_t GetDayOfWeek() const;

    // Days since 0001-01-01 (negative in year 0) of the day this date counts as.
    int32_t GetDayNumber() const;
    // The date of a day number; numbers outside the 32-bit range of dates
    // give its first or last day.
    static Date FromDayNumber(int64_t day_number);

    Date& operator+=(int32_t days);
    Date& operator-=(int32_t days);
    Date& operator++() { return *this += 1; }
    Date& operator--() { return *this -= 1; }
    Date operator++(int) { Date old = *this; ++*this; return old; }
    Date operator--(int) { Date old = *this; --*this; return old; }
    friend Date operator+(Date d, int32_t days) { return d += days; }
    friend Date operator-(Date d, int32_t days) { return d -= days; }
    // Days from b to a (negative when a is earlier).
    friend int32_t operator-(Date a, Date b) { return a.GetDayNumber() - b.GetDayNumber(); }

    // Plain numeric order, which is calendar order for real days.
    friend constexpr auto operator<=>(Date, Date) = default;

private:
    uint32_t value_ = 0;
};

// A time of day as signed HHMMSShh. Not range-checked: 24:00:00.00 (the end
// of a day) and other out-of-day values are kept as given. Negative values
// read as negative fields (C division) and never fault.
class Time {
public:
    constexpr Time() = default;
    constexpr explicit Time(int32_t hhmmsshh) : value_(hhmmsshh) {}
    // Minutes, seconds and hundredths keep two digits (modulo 100); the value
    // wraps at 32 bits, so only hours up to 2147 are kept whole.
    constexpr Time(uint32_t hour, uint32_t minute, uint32_t second = 0, uint32_t hundredths = 0)
        : value_(Compose(hour, minute % 100u, second % 100u, hundredths % 100u)) {}

    static Time Now();  // local time of the current clock

    constexpr int32_t GetTime() const { return value_; }
    constexpr int32_t GetHour() const { return value_ / 1000000; }
    constexpr int32_t GetMinute() const { return value_ / 10000 % 100; }
    constexpr int32_t GetSecond() const { return value_ / 100 % 100; }
    constexpr int32_t GetHundredths() const { return value_ % 100; }

    // Each replaces one field and leaves the others as they are.
    void SetHour(uint32_t hour) { value_ = Wrap(int64_t{hour} * 1000000 + value_ % 1000000); }
    void SetMinute(uint32_t minute) { SetField(10000, minute); }
    void SetSecond(uint32_t second) { SetField(100, second); }
    void SetHundredths(uint32_t hundredths) { SetField(1, hundredths); }

    // hour * 3600 + minute * 60 + second; hundredths are dropped.
    constexpr int32_t GetWholeSeconds() const { return GetHour() * 3600 + GetMinute() * 60 + GetSecond(); }

    friend constexpr auto operator<=>(Time, Time) = default;

private:
    // Conversion to int32_t is modular (C++20), so no field can overflow.
    static constexpr int32_t Wrap(int64_t v) { return static_cast<int32_t>(v); }
    static constexpr int32_t Compose(uint64_t h, uint64_t m, uint64_t s, uint64_t hs) {
        return Wrap(static_cast<int64_t>(h * 1000000u + m * 10000u + s * 100u + hs));
    }
    void SetField(int32_t scale, uint32_t field) {
        int64_t old = value_ / scale % 100;
        value_ = Wrap(value_ + (int64_t{field % 100u} - old) * scale);
    }

    int32_t value_ = 0;
};

// A Date followed by a Time, ordered by date, then time.
class DateTime {
public:
    constexpr DateTime() = default;
    constexpr DateTime(Date date, Time time) : date_(date), time_(time) {}

    static DateTime Now();     // local date and time of the current clock
    static DateTime NowUtc();  // UTC date and time of the current clock

    // The date-time `seconds` whole seconds after 00:00 of `base` (before it
    // when negative); the result has no hundredths.
    static DateTime AfterMidnight(Date base, int64_t seconds);

    constexpr Date GetDate() const { return date_; }
    constexpr Time GetTime() const { return time_; }
    void SetDate(Date date) { date_ = date; }
    void SetTime(Time time) { time_ = time; }

    // Whole seconds from 00:00 of `base` to this date-time (hundredths are
    // dropped). 64-bit: the span of 32-bit dates is far beyond 2^31 seconds.
    int64_t SecondsSince(Date base) const;

    // Moves by whole seconds, carrying into the date; hundredths are kept.
    DateTime& AddSeconds(int64_t seconds);
    // Moves the date by days; the time stays.
    DateTime& AddDays(int32_t days) { date_ += days; return *this; }

    friend constexpr auto operator<=>(const DateTime&, const DateTime&) = default;

private:
    Date date_;  // compared first
    Time time_;
};

// Source of today and now. Tests install their own; the default reads the
// system clock in the process's local time zone: a change of TZ counts at
// the next read, a change of /etc/localtime (with TZ unset) at the next
// process start or after ReloadTimeZone.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime Now() const = 0;
    virtual DateTime NowUtc() const = 0;
};

// The clock is not owned and must outlive its use; nullptr restores the
// system clock.
void SetClock(const Clock* clock);
void ResetClock();
const Clock& GetClock();

// Reads the local time zone again (TZ, else /etc/localtime) for the system
// clock and for every localtime_r of the process.
void ReloadTimeZone();

}  // namespace tools
