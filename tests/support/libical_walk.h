// What the libical cross-checks share: a fixed-seed generator and libical's
// occurrences of an RRULE, walked in floating time.
#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/tools/date_time.h"

namespace test_support {

inline constexpr const char* kIcalDayNames[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// A small deterministic generator, the same on every platform.
class RuleGenerator {
public:
    explicit RuleGenerator(uint32_t seed) : state_(seed) {}
    uint32_t Below(uint32_t n) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33) % n;
    }

private:
    uint64_t state_;
};

inline icaltimetype ToIcal(const tools::DateTime& dt) {
    icaltimetype t = icaltime_null_time();
    t.year = static_cast<int>(dt.GetDate().GetYear());
    t.month = dt.GetDate().GetMonth();
    t.day = dt.GetDate().GetDay();
    t.hour = dt.GetTime().GetHour();
    t.minute = dt.GetTime().GetMinute();
    t.second = dt.GetTime().GetSecond();
    return t;  // floating: no zone
}

inline tools::DateTime FromIcal(const icaltimetype& t) {
    return tools::DateTime(
        tools::Date(static_cast<uint16_t>(t.year), static_cast<uint16_t>(t.month), static_cast<uint16_t>(t.day)),
        tools::Time(static_cast<uint32_t>(t.hour), static_cast<uint32_t>(t.minute), static_cast<uint32_t>(t.second)));
}

// libical's occurrences of rrule from start, each taken through place (a
// shift to another clock, say), that fall in [from, to].
template <class Place>
std::vector<tools::DateTime> LibicalOccurrences(const std::string& rrule, const tools::DateTime& start,
                                                const tools::DateTime& from, const tools::DateTime& to, Place place) {
    std::vector<tools::DateTime> out;
    const icalrecurrencetype rule = icalrecurrencetype_from_string(rrule.c_str());
    icalrecur_iterator* it = icalrecur_iterator_new(rule, ToIcal(start));
    if (it == nullptr) return out;
    for (int guard = 0; guard < 100000; ++guard) {
        const icaltimetype next = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(next)) break;
        const tools::DateTime o = place(FromIcal(next));
        if (o > to) break;
        if (o >= from) out.push_back(o);
    }
    icalrecur_iterator_free(it);
    return out;
}

}  // namespace test_support
