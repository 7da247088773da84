#include "platform/tools/date_time.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace tools {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// Days from 1970-01-01 to a proleptic Gregorian day; month 1..12, any year.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int64_t year, month, day;
};

constexpr Civil CivilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2), m, d};
}

constexpr int64_t kEpochOffset = DaysFromCivil(1, 1, 1);
constexpr int64_t kFirstDayNumber = DaysFromCivil(0, 1, 1) - kEpochOffset;
constexpr int64_t kLastDayNumber = DaysFromCivil(Date::kMaxYear, 12, 31) - kEpochOffset;
static_assert(kFirstDayNumber == -366);
static_assert(kLastDayNumber < INT32_MAX);
static_assert(CivilFromDays(DaysFromCivil(2024, 2, 29)).day == 29);

// The day a date counts as: months past 12 or below 1 carry into the year,
// days past the month's end or below 1 carry into the months around it.
int64_t DayNumberOf(uint32_t value) {
    int64_t year = value / 10000u;
    int64_t month0 = static_cast<int64_t>(value / 100u % 100u) - 1;
    const int64_t day = value % 100u;
    year += FloorDiv(month0, 12);
    month0 = FloorMod(month0, 12);
    return DaysFromCivil(year, month0 + 1, 1) + day - 1 - kEpochOffset;
}

constexpr uint16_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The zone localtime_r converts to. tzset reads TZ again and, without TZ,
// looks at /etc/localtime (a stat per call), so it runs only when the text
// of TZ differs from what it saw last: a changed TZ counts at the next read,
// a changed /etc/localtime at the next start or after ReloadTimeZone.
class ZoneState {
public:
    void Sync(bool force) {
        std::lock_guard lock(mutex_);
        const char* tz = std::getenv("TZ");
        if (!force && read_ && (tz != nullptr) == has_tz_ && (tz == nullptr || tz_ == tz)) return;
        tzset();
        read_ = true;
        has_tz_ = tz != nullptr;
        tz_ = tz ? tz : "";
    }

private:
    std::mutex mutex_;
    bool read_ = false;   // guarded by mutex_; tzset has run
    bool has_tz_ = false;  // guarded by mutex_
    std::string tz_;       // guarded by mutex_; the TZ text tzset saw
};

ZoneState& GetZoneState() {
    // Never destroyed: a clock may still be read by a static destructor.
    static union Holder {
        ZoneState zone;
        Holder() : zone() {}
        ~Holder() {}
    } holder;
    return holder.zone;
}

class SystemClock final : public Clock {
public:
    DateTime Now() const override { return Read(true); }
    DateTime NowUtc() const override { return Read(false); }

private:
    static DateTime Read(bool local) {
        const auto now = std::chrono::system_clock::now();
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        const std::time_t secs = static_cast<std::time_t>(FloorDiv(ms, 1000));
        std::tm tm{};
        if (local) {
            GetZoneState().Sync(false);
            if (!localtime_r(&secs, &tm)) return {};
        } else if (!gmtime_r(&secs, &tm)) {
            return {};
        }
        const Date date(static_cast<uint16_t>(tm.tm_year + 1900), static_cast<uint16_t>(tm.tm_mon + 1),
                        static_cast<uint16_t>(tm.tm_mday));
        // A leap second (tm_sec 60) is kept as the clock shows it.
        const Time time(static_cast<uint32_t>(tm.tm_hour), static_cast<uint32_t>(tm.tm_min),
                        static_cast<uint32_t>(tm.tm_sec), static_cast<uint32_t>(FloorMod(ms, 1000) / 10));
        return {date, time};
    }
};

const SystemClock kSystemClock{};
std::atomic<const Clock*> g_clock{&kSystemClock};

}  // namespace

// ---- Date

bool Date::IsLeapYear(uint32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

uint16_t Date::GetDaysInMonth() const {
    const uint16_t month = GetMonth();
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(GetYear()) ? 29 : kDaysInMonth[month - 1];
}

bool Date::IsValid() const {
    const uint32_t year = GetYear();
    return year >= 1 && year <= 9999 && GetDay() >= 1 && GetDay() <= GetDaysInMonth();
}

uint16_t Date::GetDayOfWeek() const {
    // 0001-01-01 was a Monday.
    return static_cast<uint16_t>(FloorMod(DayNumberOf(value_), 7));
}

int32_t Date::GetDayNumber() const {
    // Every 32-bit value lands within a few months of the clamped range, far
    // inside int32.
    return static_cast<int32_t>(DayNumberOf(value_));
}

Date Date::FromDayNumber(int64_t day_number) {
    if (day_number < kFirstDayNumber) day_number = kFirstDayNumber;
    if (day_number > kLastDayNumber) day_number = kLastDayNumber;
    const Civil c = CivilFromDays(day_number + kEpochOffset);
    return Date(static_cast<uint32_t>(c.year * 10000 + c.month * 100 + c.day));
}

Date& Date::operator+=(int32_t days) {
    return *this = FromDayNumber(DayNumberOf(value_) + days);
}

Date& Date::operator-=(int32_t days) {
    return *this = FromDayNumber(DayNumberOf(value_) - int64_t{days});
}

Date Date::Today() { return GetClock().Now().GetDate(); }

// ---- Time

Time Time::Now() { return GetClock().Now().GetTime(); }

// ---- DateTime

DateTime DateTime::Now() { return GetClock().Now(); }
DateTime DateTime::NowUtc() { return GetClock().NowUtc(); }

DateTime DateTime::AfterMidnight(Date base, int64_t seconds) {
    // Floor division without forming days * 86400, which could overflow.
    int64_t days = seconds / kSecondsPerDay;
    int64_t rest = seconds % kSecondsPerDay;
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    const Date date = Date::FromDayNumber(DayNumberOf(base.GetDate()) + days);
    return {date, Time(static_cast<uint32_t>(rest / 3600), static_cast<uint32_t>(rest / 60 % 60),
                       static_cast<uint32_t>(rest % 60))};
}

int64_t DateTime::SecondsSince(Date base) const {
    return (DayNumberOf(date_.GetDate()) - DayNumberOf(base.GetDate())) * kSecondsPerDay +
           time_.GetWholeSeconds();
}

DateTime& DateTime::AddSeconds(int64_t seconds) {
    const int32_t hundredths = time_.GetHundredths();
    // Day numbers span under 2^28 days, so the sum cannot reach 2^63 unless
    // `seconds` itself is near it; saturate rather than overflow.
    const int64_t since = SecondsSince(date_);
    int64_t total;
    if (__builtin_add_overflow(since, seconds, &total)) total = seconds < 0 ? INT64_MIN : INT64_MAX;
    *this = AfterMidnight(date_, total);
    if (hundredths > 0) time_.SetHundredths(static_cast<uint32_t>(hundredths));
    return *this;
}

// ---- Clock

void ReloadTimeZone() { GetZoneState().Sync(true); }

void SetClock(const Clock* clock) { g_clock.store(clock ? clock : &kSystemClock, std::memory_order_release); }
void ResetClock() { SetClock(nullptr); }
const Clock& GetClock() { return *g_clock.load(std::memory_order_acquire); }

}  // namespace tools
