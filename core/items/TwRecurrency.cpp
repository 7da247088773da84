// The meaning of a recurrence rule. A rule started at S has periods k = 0, 1,
// ... (days, weeks, months or years from S's day, week, month or year); each
// period offers at most seven candidate days at S's time of day, and the
// occurrences are the valid, not excepted candidates from S on, up to EndDate.
//
// Invariants the walks rely on:
// - candidates are ascending within a period and across periods, so a window
//   is found by jumping to its period, and a previous occurrence by walking
//   down from the period of its date;
// - which candidates are valid repeats after a full calendar cycle (7 days of
//   a week; 400 Gregorian years, which are also whole weeks), so a walk that
//   has met a cycle of periods without a valid candidate will meet none later.
#include "core/items/TwRecurrency.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <vector>

#include "core/values/TwDuration.h"
#include "core/values/TwOptionalType.h"
#include "core/values/TwSequenceType.h"

using tools::Date;
using tools::DateTime;
using tools::Time;

namespace {

TwNamedObject* OptionalDate() { return GetOptionalType(GetDateType()); }
TwNamedObject* UInt16Sequence() { return GetSequenceType(GetUInt16Type()); }
TwNamedObject* DateSequence() { return GetSequenceType(GetDateType()); }

constexpr uint16_t kDaily = 1;
constexpr uint16_t kWeekly = 2;
constexpr uint16_t kMonthly = 3;
constexpr uint16_t kYearly = 4;
constexpr uint16_t kYearlyOnOrBefore = 20;
constexpr uint16_t kYearlyOnOrAfter = 21;

// The end of EndDate: every occurrence on that day counts, whatever its time.
constexpr Time kEndOfDay(24000000);
// No valid date lies at or after this, so higher bounds change nothing.
constexpr DateTime kCeiling{Date(10000, 1, 1), Time(0)};

constexpr int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
constexpr int64_t FloorMod(int64_t a, int64_t b) { return a - FloorDiv(a, b) * b; }

// 1 Monday .. 7 Sunday; day number 0 (0001-01-01) was a Monday.
constexpr int WeekDayOfDayNumber(int64_t dayNumber) { return static_cast<int>(FloorMod(dayNumber, 7)) + 1; }

// A date from fields with the year held to the tools range, so the YYYYMMDD
// word never wraps; month and day as given (1 to 99).
Date MakeDate(int64_t year, uint32_t month, uint32_t day) {
    const int64_t y = std::clamp<int64_t>(year, 0, Date::kMaxYear);
    return Date(static_cast<uint32_t>(y) * 10000u + month % 100u * 100u + day % 100u);
}

bool IsListOf(const TwValueList& list, TwNamedObject* type) { return list.GetElementType() == type; }

// d plus n days (0 to 28) by its fields, as Date::FromDayNumber gives it:
// false, out untouched, unless d is a valid date before the last year.
bool AddFewDays(Date d, uint32_t n, Date& out) {
    const uint32_t year = d.GetYear();
    const uint32_t month = d.GetMonth();
    const uint32_t day = d.GetDay();
    if (n > 28 || year < 1 || year >= 9999 || month < 1 || month > 12 || day < 1) return false;
    constexpr uint8_t kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const uint32_t length = month == 2 && leap ? 29u : kLength[month - 1];
    if (day > length) return false;
    if (day + n <= length) {
        out = Date(d.GetDate() + n);
    } else if (month == 12) {
        out = Date((year + 1) * 10000u + 100u + (day + n - length));
    } else {
        out = Date(year * 10000u + (month + 1) * 100u + (day + n - length));
    }
    return true;
}

// What a rule offers in one period, independent of the item's start.
class RuleShape {
public:
    explicit RuleShape(const TwRecurrency& rule) : rule_(rule) {
        const uint16_t w = rule.WeekDay;
        const uint16_t d = rule.DayOfMonth;
        const bool weekDayOk = w >= 1 && w <= 7;
        const bool dayOk = d >= 1 && d <= 31;
        const bool monthOk = rule.Month >= 1 && rule.Month <= 12;
        switch (rule.Type) {
            case kDaily:
                usable_ = true;
                break;
            case kWeekly:
                // Entries outside 1..7 name no day of the week and are
                // ignored; the mask also yields the days ascending and once.
                if (IsListOf(rule.WeekDays, GetUInt16Type())) {
                    for (uint16_t i = 0; i < rule.WeekDays.Count(); ++i) {
                        const uint16_t day = *static_cast<const uint16_t*>(rule.WeekDays.GetObject(i));
                        if (day >= 1 && day <= 7) mask_ = static_cast<uint8_t>(mask_ | 1u << (day - 1));
                    }
                }
                usable_ = mask_ != 0;
                break;
            case kMonthly:
                usable_ = rule.ByWeekDay ? weekDayOk && rule.WeekNumber >= 1 : dayOk;
                break;
            case kYearly:
                usable_ = monthOk && (rule.ByWeekDay ? weekDayOk && rule.WeekNumber >= 1 : dayOk);
                break;
            case kYearlyOnOrBefore:
            case kYearlyOnOrAfter:
                usable_ = monthOk && dayOk && (!rule.ByWeekDay || weekDayOk);
                break;
            default:
                usable_ = false;
                break;
        }
    }

    // False when no period of the rule can offer a candidate.
    bool Usable() const { return usable_; }

    // Whether the candidates of a period with a valid start are valid dates:
    // those of days and weeks are counted from it (the others are built from
    // fields, and the day may not exist).
    bool CandidatesAreValid() const { return rule_.Type == kDaily || rule_.Type == kWeekly; }

    // The candidates of the period that starts on p, ascending, valid or not.
    int Candidates(Date p, std::array<Date, 7>& out) const {
        if (!usable_) return 0;
        switch (rule_.Type) {
            case kDaily:
                if (rule_.OnlyWeekDays && p.GetDayOfWeek() >= 5) return 0;
                out[0] = p;
                return 1;
            case kWeekly: {
                int n = 0;
                for (uint32_t day = 0; day < 7; ++day) {
                    if ((mask_ & (1u << day)) == 0) continue;
                    if (!AddFewDays(p, day, out[n])) out[n] = Date::FromDayNumber(int64_t{p.GetDayNumber()} + day);
                    ++n;
                }
                return n;
            }
            case kMonthly:
                return MonthCandidate(p.GetYear(), p.GetMonth(), out);
            default:
                return MonthCandidate(p.GetYear(), rule_.Month, out);
        }
    }

    void ClampToEnd(DateTime& hi) const {
        const Date* end = rule_.EndDate.Get();
        if (end != nullptr && hi.GetDate() > *end) hi = DateTime(*end, kEndOfDay);
    }

private:
    int MonthCandidate(int64_t year, uint32_t month, std::array<Date, 7>& out) const {
        if (!rule_.ByWeekDay) {
            out[0] = MakeDate(year, month, rule_.DayOfMonth);  // invalid when the month lacks the day
            return 1;
        }
        const int weekDay = rule_.WeekDay;
        if (rule_.Type == kYearlyOnOrBefore || rule_.Type == kYearlyOnOrAfter) {
            // The day counts as the tools library carries it (30 February is
            // 1 or 2 March); stepping starts there.
            const Date day = MakeDate(year, month, rule_.DayOfMonth);
            const int64_t n = day.GetDayNumber();
            const int w = WeekDayOfDayNumber(n);
            if (w == weekDay) {
                out[0] = day;
            } else if (rule_.Type == kYearlyOnOrBefore) {
                out[0] = Date::FromDayNumber(n - (w - weekDay + 7) % 7);
            } else {
                out[0] = Date::FromDayNumber(n + (weekDay - w + 7) % 7);
            }
            return 1;
        }
        if (month < 1 || month > 12) return 0;
        const Date first = MakeDate(year, month, 1);
        const int daysInMonth = first.GetDaysInMonth();
        const int firstWeekDay = first.GetDayOfWeek() + 1;
        const int firstDay = 1 + (weekDay - firstWeekDay + 7) % 7;
        const int lastDay = firstDay + 7 * ((daysInMonth - firstDay) / 7);
        const int n = rule_.WeekNumber;
        int day;
        if (n < TwRecurrency::kWeekNumberLast) {
            day = firstDay + 7 * (n - 1);
        } else if (n == TwRecurrency::kWeekNumberFifth) {
            day = firstDay + 28;
        } else if (n >= TwRecurrency::kWeekNumberSecondLast && n <= TwRecurrency::kWeekNumberFifthLast) {
            day = lastDay - 7 * (n - TwRecurrency::kWeekNumberLast);
        } else {
            day = lastDay;
        }
        if (day < 1 || day > daysInMonth) return 0;  // no fifth one, say
        out[0] = MakeDate(year, month, static_cast<uint32_t>(day));
        return 1;
    }

    const TwRecurrency& rule_;
    uint8_t mask_ = 0;  // weekly: bit d-1 for weekday d
    bool usable_ = false;
};

// The rule's exception days, sorted for look-up during a walk.
class ExceptionDays {
public:
    explicit ExceptionDays(const TwRecurrency& rule) {
        if (!IsListOf(rule.Exceptions, GetDateType())) return;
        days_.reserve(rule.Exceptions.Count());
        for (uint16_t i = 0; i < rule.Exceptions.Count(); ++i) {
            days_.push_back(static_cast<const Date*>(rule.Exceptions.GetObject(i))->GetDate());
        }
        std::sort(days_.begin(), days_.end());
    }
    bool Contains(Date d) const { return !days_.empty() && std::binary_search(days_.begin(), days_.end(), d.GetDate()); }

private:
    std::vector<uint32_t> days_;
};

// A rule started at S: period arithmetic by index, with no walk.
class Series {
public:
    Series(const TwRecurrency& rule, const DateTime& start)
        : rule_(rule), shape_(rule), start_(start), frequency_(rule.Frequency) {
        const Date s = start.GetDate();
        startDay_ = s.GetDayNumber();
        startMonday_ = startDay_ - FloorMod(startDay_, 7);
        startYear_ = s.GetYear();
        startMonth_ = s.GetMonth();
        canOccur_ = frequency_ >= 1 && shape_.Usable();
        // Every period of such a daily rule falls on S's weekday.
        if (canOccur_ && rule.Type == kDaily && rule.OnlyWeekDays && frequency_ % 7 == 0 &&
            WeekDayOfDayNumber(startDay_) >= 6) {
            canOccur_ = false;
        }
        switch (rule.Type) {
            case kDaily:
                cycle_ = frequency_ % 7 == 0 ? 1 : 7;
                step_ = frequency_ <= 28 ? static_cast<uint32_t>(frequency_) : 0;
                break;
            case kWeekly:
                cycle_ = 1;
                step_ = frequency_ <= 4 ? static_cast<uint32_t>(7 * frequency_) : 0;
                break;
            case kMonthly:
                cycle_ = canOccur_ ? 4800 / std::gcd<int64_t>(frequency_, 4800) : 1;
                break;
            default:
                cycle_ = canOccur_ ? 400 / std::gcd<int64_t>(frequency_, 400) : 1;
                break;
        }
    }

    bool CanOccur() const { return canOccur_; }
    const RuleShape& Shape() const { return shape_; }
    Time TimeOfDay() const { return start_.GetTime(); }
    // Periods in a row without a valid candidate after which none can come;
    // two more than a calendar cycle, for the periods at the edge of year 1.
    int64_t EmptyLimit() const { return cycle_ + 2; }

    // The period from which a walk toward target begins: it starts before
    // target's day, or is period 0 when target is not after S.
    int64_t FirstPeriodIndex(const DateTime& target) const {
        const Date t = target.GetDate();
        switch (rule_.Type) {
            case kDaily:
            case kWeekly: {
                const int64_t a = int64_t{t.GetDayNumber()} - startDay_;
                const int64_t length = rule_.Type == kDaily ? frequency_ : 7 * frequency_;
                return a <= 0 ? 0 : (a - 1) / length;
            }
            case kMonthly: {
                const int64_t m = 12 * (int64_t{t.GetYear()} - startYear_) + t.GetMonth() - startMonth_;
                return m <= 0 ? 0 : (m - 1) / frequency_;
            }
            default: {
                const int64_t y = int64_t{t.GetYear()} - startYear_;
                return y <= 0 ? 0 : (y - 1) / frequency_;
            }
        }
    }

    // The date of period k; period 0 keeps S's own fields where the walk
    // does, so an invalid S gives an invalid (skipped) first period.
    Date PeriodDate(int64_t k) const {
        switch (rule_.Type) {
            case kDaily:
                return k == 0 ? start_.GetDate() : Date::FromDayNumber(startDay_ + k * frequency_);
            case kWeekly:
                return Date::FromDayNumber(startMonday_ + 7 * frequency_ * k);
            case kMonthly: {
                if (k == 0) return MakeDate(startYear_, startMonth_, 1);
                const int64_t month = startYear_ * 12 + startMonth_ - 1 + k * frequency_;
                return MakeDate(FloorDiv(month, 12), static_cast<uint32_t>(FloorMod(month, 12) + 1), 1);
            }
            default:
                return MakeDate(startYear_ + k * frequency_, 1, 1);
        }
    }
    DateTime PeriodStart(int64_t k) const { return {PeriodDate(k), start_.GetTime()}; }
    // PeriodStart(k + 1), given p = PeriodStart(k): a short step of days
    // or weeks moves p's fields.
    DateTime NextPeriodStart(const DateTime& p, int64_t k) const {
        Date next;
        if (step_ != 0 && AddFewDays(p.GetDate(), step_, next)) return {next, start_.GetTime()};
        return PeriodStart(k + 1);
    }
    // The earliest a candidate of period k can lie: its start, except that a
    // weekday on or before an early day of January may fall in the year
    // before. Walks reach every period whose days can touch their window.
    DateTime EarliestCandidate(int64_t k) const {
        if (EarliestIsStart()) return PeriodStart(k);
        return {Date::FromDayNumber(int64_t{PeriodDate(k).GetDayNumber()} - 6), start_.GetTime()};
    }
    // Whether EarliestCandidate(k) is PeriodStart(k) for every k.
    bool EarliestIsStart() const { return rule_.Type != kYearlyOnOrBefore || !rule_.ByWeekDay; }

private:
    const TwRecurrency& rule_;
    RuleShape shape_;
    DateTime start_;
    int64_t frequency_;
    int64_t startDay_ = 0;
    int64_t startMonday_ = 0;
    int64_t startYear_ = 0;
    int64_t startMonth_ = 0;  // as stored, 0 to 99
    int64_t cycle_ = 1;
    uint32_t step_ = 0;  // days from one period to the next when at most 28, else 0
    bool canOccur_ = false;
};

// Emits the occurrences in [lo, hi], period by period from the period of lo,
// stopping between periods once count reaches maxCount or the next period's
// days all lie after hi. lo is already at or after S and the series can occur.
template <class Emit>
void WalkForward(const Series& series, const ExceptionDays& exceptions, const DateTime& lo, DateTime hi,
                 size_t count, size_t maxCount, Emit&& emit) {
    int64_t k = series.FirstPeriodIndex(lo);
    series.Shape().ClampToEnd(hi);
    hi = std::min(hi, kCeiling);
    if (count >= maxCount || series.EarliestCandidate(k) > hi) return;
    // Each period's start is worked out once: the test that ends the walk
    // and the next step share it.
    const bool earliestIsStart = series.EarliestIsStart();
    const bool valid = series.Shape().CandidatesAreValid();
    DateTime p = series.PeriodStart(k);
    int64_t empty = 0;
    for (int64_t steps = 0; steps < kMaxWalkPeriods; ++steps) {
        if (p.GetDate().IsValid()) {
            std::array<Date, 7> days;
            const int n = series.Shape().Candidates(p.GetDate(), days);
            bool any = false;
            for (int i = 0; i < n; ++i) {
                if (!valid && !days[i].IsValid()) continue;
                any = true;
                const DateTime o(days[i], p.GetTime());
                if (o < lo || o > hi || exceptions.Contains(days[i])) continue;
                emit(o);
                ++count;
            }
            empty = any ? 0 : empty + 1;
            if (empty > series.EmptyLimit()) return;
        }
        ++k;
        if (count >= maxCount) return;
        p = series.NextPeriodStart(p, k - 1);
        if ((earliestIsStart ? p : series.EarliestCandidate(k)) > hi) return;
    }
}

// The latest occurrence in [lo, hi], strictly before `at` unless inclusive,
// walking down from the last period that starts by hi.
bool FindLast(const Series& series, const ExceptionDays& exceptions, const DateTime& lo, DateTime hi,
              const DateTime& at, bool inclusive, DateTime& out) {
    hi = std::min(hi, kCeiling);
    if (hi < lo) return false;
    int64_t k = series.FirstPeriodIndex(hi);
    for (int i = 0; i < 3 && series.EarliestCandidate(k + 1) <= hi; ++i) ++k;
    int64_t empty = 0;
    for (int64_t steps = 0; k >= 0 && steps < kMaxWalkPeriods; --k, ++steps) {
        const Date p = series.PeriodDate(k);
        if (!p.IsValid()) {
            if (p.GetYear() < 1) return false;  // every earlier period lies before year 1 too
            continue;
        }
        std::array<Date, 7> days;
        const int n = series.Shape().Candidates(p, days);
        bool any = false;
        bool below = false;
        for (int i = n - 1; i >= 0; --i) {
            if (!days[i].IsValid()) continue;
            any = true;
            const DateTime o(days[i], series.TimeOfDay());
            if (o < lo) {
                below = true;
                continue;
            }
            if (o > hi || (!inclusive && o >= at) || exceptions.Contains(days[i])) continue;
            out = o;
            return true;
        }
        if (below) return false;  // earlier periods hold only earlier days
        empty = any ? 0 : empty + 1;
        if (empty > series.EmptyLimit()) return false;
    }
    return false;
}

bool IsKnownType(uint16_t type) {
    return type == kDaily || type == kWeekly || type == kMonthly || type == kYearly || type == kYearlyOnOrBefore ||
           type == kYearlyOnOrAfter;
}

}  // namespace

TwStructTable<TwRecurrency> TwRecurrency::Properties() {
    static constexpr std::array kProperties{
        TwStructMember<&TwRecurrency::Type>(u"Type", &GetUInt16Type),
        TwStructMember<&TwRecurrency::Frequency>(u"Frequency", &GetUInt16Type),
        TwStructMember<&TwRecurrency::OnlyWeekDays>(u"OnlyWeekDays", &GetBoolType),
        TwStructMember<&TwRecurrency::WeekDays>(u"WeekDays", &UInt16Sequence),
        TwStructMember<&TwRecurrency::ByWeekDay>(u"ByWeekDay", &GetBoolType),
        TwStructMember<&TwRecurrency::EndDate>(u"EndDate", &OptionalDate),
        TwStructMember<&TwRecurrency::Exceptions>(u"Exceptions", &DateSequence),
        TwStructMember<&TwRecurrency::DayOfMonth>(u"DayOfMonth", &GetUInt16Type),
        TwStructMember<&TwRecurrency::Month>(u"Month", &GetUInt16Type),
        TwStructMember<&TwRecurrency::WeekDay>(u"WeekDay", &GetUInt16Type),
        TwStructMember<&TwRecurrency::WeekNumber>(u"WeekNumber", &GetUInt16Type),
    };
    return kProperties;
}

DateTime TwRecurrency::GetFirstPeriodStart(const DateTime& start, const DateTime& target) const {
    if (Frequency == 0 || !IsKnownType(Type)) return start;
    const Series series(*this, start);
    return series.PeriodStart(series.FirstPeriodIndex(target));
}

void TwRecurrency::AdvancePeriod(DateTime& periodStart) const {
    const Date p = periodStart.GetDate();
    switch (Type) {
        case kDaily:
            periodStart.AddDays(Frequency);
            break;
        case kWeekly:
            periodStart.AddDays(7 * Frequency);
            break;
        case kMonthly: {
            const int64_t n = int64_t{Frequency} + p.GetMonth() - 1;
            periodStart.SetDate(MakeDate(int64_t{p.GetYear()} + FloorDiv(n, 12),
                                         static_cast<uint32_t>(FloorMod(n, 12) + 1), p.GetDay()));
            break;
        }
        case kYearly:
        case kYearlyOnOrBefore:
        case kYearlyOnOrAfter:
            periodStart.SetDate(MakeDate(int64_t{p.GetYear()} + Frequency, p.GetMonth(), p.GetDay()));
            break;
        default:
            break;
    }
}

void TwRecurrency::AddOccurrence(const DateTime& occurrence, TwValueList& list) const {
    if (!IsListOf(list, GetDateTimeType()) || !occurrence.GetDate().IsValid()) return;
    if (IsListOf(Exceptions, GetDateType())) {
        for (uint16_t i = Exceptions.Count(); i > 0; --i) {
            if (*static_cast<const Date*>(Exceptions.GetObject(i - 1)) == occurrence.GetDate()) return;
        }
    }
    list.Insert(list.Count(), &occurrence);
}

void TwRecurrency::AddOccurrencesInPeriod(const DateTime& periodStart, const DateTime& from, const DateTime& to,
                                          TwValueList& list) const {
    const RuleShape shape(*this);
    std::array<Date, 7> days;
    const int n = shape.Candidates(periodStart.GetDate(), days);
    for (int i = 0; i < n; ++i) {
        const DateTime o(days[i], periodStart.GetTime());
        if (from <= o && o <= to) AddOccurrence(o, list);
    }
}

void TwRecurrency::GetOccurrences(const DateTime& start, const DateTime& from, const DateTime& to,
                                  TwValueList& list, uint16_t maxCount) const {
    if (!IsListOf(list, GetDateTimeType())) return;
    const Series series(*this, start);
    if (!series.CanOccur()) return;
    const ExceptionDays exceptions(*this);
    // Gathered first, on the stack while they fit (a month of a daily
    // rule does), then into the list at once: an empty list takes them in
    // one block.
    std::array<DateTime, 64> head;
    size_t count = 0;
    std::vector<DateTime> rest;
    WalkForward(series, exceptions, std::max(from, start), to, list.Count(), maxCount, [&](const DateTime& o) {
        if (count < head.size()) {
            head[count] = o;
        } else {
            rest.push_back(o);
        }
        ++count;
    });
    list.Reserve(static_cast<uint16_t>(std::min<size_t>(count, TwValueList::kMaxCount)));
    for (size_t i = 0; i < std::min(count, head.size()); ++i) list.Insert(list.Count(), &head[i]);
    for (const DateTime& o : rest) list.Insert(list.Count(), &o);
}

void ExpandOccurrences(const TwRecurrency& rule, const DateTime& start, const DateTime& from, const DateTime& to,
                       std::vector<DateTime>& out, size_t maxCount) {
    const Series series(rule, start);
    if (!series.CanOccur()) return;
    const ExceptionDays exceptions(rule);
    WalkForward(series, exceptions, std::max(from, start), to, out.size(), maxCount,
                [&out](const DateTime& o) { out.push_back(o); });
}

bool TwRecurrency::GetNextOccurrence(const DateTime& start, const DateTime& from, DateTime& out,
                                     bool inclusive) const {
    const Series series(*this, start);
    if (!series.CanOccur()) return false;
    const ExceptionDays exceptions(*this);
    std::array<DateTime, 2> found;
    size_t count = 0;
    WalkForward(series, exceptions, std::max(from, start), kOccurrenceSearchEnd, 0, inclusive ? 1 : 2,
                [&](const DateTime& o) {
                    if (count < found.size()) found[count] = o;
                    ++count;
                });
    if (count == 0) return false;
    if (inclusive || found[0] != from) {
        out = found[0];
        return true;
    }
    if (count < 2) return false;
    out = found[1];
    return true;
}

bool TwRecurrency::GetPreviousOccurrence(const DateTime& start, const DateTime& at, DateTime& out,
                                         bool inclusive) const {
    const Series series(*this, start);
    if (!series.CanOccur()) return false;
    if (!series.PeriodDate(series.FirstPeriodIndex(at)).IsValid()) return false;
    DateTime hi = at;
    series.Shape().ClampToEnd(hi);
    const ExceptionDays exceptions(*this);
    return FindLast(series, exceptions, start, hi, at, inclusive, out);
}

bool TwRecurrency::HasOccurrenceFrom(const DateTime& start, DateTime& out) const {
    const Date* end = EndDate.Get();
    if (end == nullptr) return true;
    return GetNextOccurrence(start, start, out, true) && !(*end < out.GetDate());
}

bool TwRecurrency::CoversDateTime(const DateTime& dateTime, const DateTime& itemStart,
                                  const DateTime& itemEnd) const {
    const TwDuration length = DurationBetween(itemStart, itemEnd);
    if (length < 0) return false;  // an item ending before it starts covers nothing
    const Series series(*this, itemStart);
    if (!series.CanOccur()) return false;
    // The latest occurrence at or before the date-time is the one that
    // reaches furthest; none before dateTime − length can reach it.
    const DateTime lo = std::max(itemStart, AddDurationToDateTime(dateTime, -length));
    DateTime hi = dateTime;
    series.Shape().ClampToEnd(hi);
    const ExceptionDays exceptions(*this);
    DateTime o;
    if (!FindLast(series, exceptions, lo, hi, dateTime, true, o)) return false;
    return dateTime <= AddDurationToDateTime(o, length);
}

void TwRecurrency::MoveStartDate(const DateTime& oldStart, const DateTime& newStart) {
    const Date oldDate = oldStart.GetDate();
    const Date newDate = newStart.GetDate();
    switch (Type) {
        case kDaily:
            if (newDate.GetDayOfWeek() >= 5) OnlyWeekDays = 0;
            break;
        case kWeekly: {
            if (!IsListOf(WeekDays, GetUInt16Type())) break;
            const uint16_t o = static_cast<uint16_t>(oldDate.GetDayOfWeek() + 1);
            const uint16_t n = static_cast<uint16_t>(newDate.GetDayOfWeek() + 1);
            auto at = [this](uint16_t i) { return *static_cast<const uint16_t*>(WeekDays.GetObject(i)); };
            if (o != n) {
                for (uint16_t i = WeekDays.Count(); i > 0; --i) {
                    if (at(i - 1) == o) WeekDays.Remove(i - 1);
                }
            }
            if (!oldDate.IsValid()) break;
            uint16_t insertAt = WeekDays.Count();
            bool present = false;
            for (uint16_t i = 0; i < WeekDays.Count(); ++i) {
                if (at(i) == n) present = true;
                if (at(i) > n && insertAt == WeekDays.Count()) insertAt = i;
            }
            if (!present) WeekDays.Insert(insertAt, &n);
            break;
        }
        case kMonthly:
        case kYearly:
            if (!ByWeekDay) {
                DayOfMonth = newDate.GetDay();
            } else {
                // A rule counted from the end stays so, and the fifth stays
                // the fifth while the new start is one.
                // Held to 1..5 whatever day a damaged date names.
                const int length = std::max<int>(1, newDate.GetDaysInMonth());
                const int day = std::clamp<int>(newDate.GetDay(), 1, length);
                const uint16_t fromStart = static_cast<uint16_t>((day - 1) / 7 + 1);
                const uint16_t fromEnd = static_cast<uint16_t>((length - day) / 7 + 1);
                if (WeekNumber >= kWeekNumberSecondLast && WeekNumber <= kWeekNumberFifthLast) {
                    WeekNumber = static_cast<uint16_t>(kWeekNumberLast + fromEnd - 1);
                } else if (WeekNumber == kWeekNumberFifth && fromStart == 5) {
                    // the fifth stays
                } else if ((newDate + 7).GetMonth() != newDate.GetMonth()) {
                    WeekNumber = kWeekNumberLast;
                } else {
                    uint16_t steps = 0;
                    Date back = newDate;
                    do {
                        back -= 7;
                        ++steps;
                    } while (back.GetMonth() == newDate.GetMonth() && steps < 4);
                    WeekNumber = steps;
                }
                WeekDay = static_cast<uint16_t>(newDate.GetDayOfWeek() + 1);
            }
            Month = newDate.GetMonth();
            break;
        default:
            break;
    }
    if (IsListOf(Exceptions, GetDateType())) {
        for (uint16_t i = Exceptions.Count(); i > 0; --i) {
            if (*static_cast<const Date*>(Exceptions.GetObject(i - 1)) == newDate) Exceptions.Remove(i - 1);
        }
    }
}

void InsertRecurrencyList(TwValueHolder& holder, const TwValueList& list) {
    TwNamedObject* element = GetTwRecurrencyClass();
    if (list.GetElementType() != element) return;
    holder.SetValue(&list, GetSequenceType(element));
}
