#include "core/dataview/TwTimeIndex.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/items/TwEvent.h"

namespace {

constexpr int64_t kDay = int64_t{86400} * TwTimeIndex::kHundredthsPerSecond;
// The longest entry of each class but the last, which holds the rest (and
// every open-ended series): a day, then doubling up to 8192 days, so an
// entry read for a window starts at most twice its length before it.
constexpr std::array<int64_t, 14> kClassLengths = [] {
    std::array<int64_t, 14> lengths{};
    for (size_t k = 0; k < lengths.size(); ++k) lengths[k] = kDay << k;
    return lengths;
}();
// Entries per chunk; a chunk splits when it holds twice as many.
constexpr size_t kChunkEntries = 512;
// A built chunk holds as many as a chunk may before it splits: fewer blocks
// for a loaded container.
constexpr size_t kBuiltChunkEntries = 2 * kChunkEntries - 1;

// Days from 0001-01-01 in the proleptic Gregorian calendar (year >= 1).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = year / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

int64_t DaysInMonth(int64_t year, int64_t month) {
    static constexpr int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

int64_t SaturatingSub(int64_t a, int64_t b) {
    int64_t out;
    return __builtin_sub_overflow(a, b, &out) ? TwTimeSpan::kOpenStart : out;
}

}  // namespace

std::optional<int64_t> TwTimeIndex::KeyOf(const tools::DateTime& time) {
    // Every index key and window goes through here, so any day count with
    // real day lengths serves; this one costs little, as loading keys every
    // event.
    const tools::Date date = time.GetDate();
    const tools::Time clock = time.GetTime();
    const int64_t year = date.GetYear();
    const int64_t month = date.GetMonth();
    const int64_t day = date.GetDay();
    if (year < 2 || year > 9998 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return std::nullopt;
    }
    if (clock.GetTime() < 0 || clock.GetHour() > 23 || clock.GetMinute() > 59 || clock.GetSecond() > 59) {
        return std::nullopt;
    }
    return (DaysFromCivil(year, month, day) * 86400 + clock.GetWholeSeconds()) * kHundredthsPerSecond +
           clock.GetHundredths();
}

std::optional<TwTimeSpan> TwTimeIndex::ExtentOf(const TwObject& object) {
    const auto* event = dynamic_cast<const TwEvent*>(&object);
    if (event == nullptr) return std::nullopt;
    const std::optional<int64_t> start = KeyOf(event->StartDate);
    const std::optional<int64_t> end = KeyOf(event->EndDate);
    if (!start || !end) return std::nullopt;
    if (event->Recurrencies.Count() == 0) return TwTimeSpan{std::min(*start, *end), std::max(*start, *end)};
    // Only the first rule is expanded. Its occurrences start at the item's
    // start or later, on days up to the rule's end; the layers widen their
    // window by the item's length either way.
    const TwRecurrency& rule = *event->Recurrencies.At(0);
    // The item's length in whole seconds, as the layers take it, never
    // clamped: a wider extent only adds candidates.
    const int64_t spread = std::abs(*end / kHundredthsPerSecond - *start / kHundredthsPerSecond) * kHundredthsPerSecond;
    TwTimeSpan extent{*start - spread, TwTimeSpan::kOpenEnd};
    if (const tools::Date* last = rule.EndDate.Get()) {
        if (const std::optional<int64_t> day = KeyOf(tools::DateTime(*last, tools::Time(0)))) {
            extent.to = *day + kDay + spread;
        }
    }
    return extent;
}

uint8_t TwTimeIndex::ClassOf(const TwTimeSpan& extent) {
    static_assert(kClassLengths.size() + 1 == kClassCount, "the last class holds the rest");
    if (extent.to == TwTimeSpan::kOpenEnd) return kClassCount - 1;
    const int64_t length = extent.to - extent.from;
    for (size_t k = 0; k < kClassLengths.size(); ++k) {
        if (length <= kClassLengths[k]) return static_cast<uint8_t>(k);
    }
    return kClassCount - 1;
}

size_t TwTimeIndex::ChunkOf(const Bucket& bucket, const Entry& e) {
    const auto after = std::upper_bound(bucket.chunks.begin(), bucket.chunks.end(), e,
                                        [](const Entry& x, const Chunk& c) { return Before(x, c.front()); });
    return after == bucket.chunks.begin() ? 0 : static_cast<size_t>(after - bucket.chunks.begin()) - 1;
}

void TwTimeIndex::Insert(Bucket& bucket, const Entry& e) {
    if (bucket.chunks.empty()) {
        bucket.chunks.emplace_back().reserve(kChunkEntries);
        bucket.chunks.back().push_back(e);
        return;
    }
    const size_t at = ChunkOf(bucket, e);
    Chunk& chunk = bucket.chunks[at];
    chunk.insert(std::lower_bound(chunk.begin(), chunk.end(), e, Before), e);
    if (chunk.size() < 2 * kChunkEntries) return;
    Chunk tail(chunk.begin() + static_cast<std::ptrdiff_t>(kChunkEntries), chunk.end());
    chunk.resize(kChunkEntries);
    bucket.chunks.insert(bucket.chunks.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::move(tail));
}

void TwTimeIndex::Remove(Bucket& bucket, const Entry& e) {
    if (bucket.chunks.empty()) return;
    const size_t at = ChunkOf(bucket, e);
    Chunk& chunk = bucket.chunks[at];
    const auto it = std::lower_bound(chunk.begin(), chunk.end(), e, Before);
    if (it == chunk.end() || it->from != e.from || it->id != e.id) return;
    chunk.erase(it);
    if (chunk.empty()) bucket.chunks.erase(bucket.chunks.begin() + static_cast<std::ptrdiff_t>(at));
}

void TwTimeIndex::BuildAll(std::vector<Entry>& entries) {
    // By class, then as each class keeps its entries.
    std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
        return where_[a.id] != where_[b.id] ? where_[a.id] < where_[b.id] : Before(a, b);
    });
    for (auto first = entries.begin(); first != entries.end();) {
        const uint8_t k = where_[first->id];
        const auto last = std::find_if(first, entries.end(), [&](const Entry& e) { return where_[e.id] != k; });
        const auto n = static_cast<size_t>(last - first);
        Bucket& bucket = buckets_[k];
        bucket.chunks.clear();
        bucket.chunks.reserve((n + kBuiltChunkEntries - 1) / kBuiltChunkEntries);
        for (auto at = first; at != last;) {
            const size_t take = std::min(kBuiltChunkEntries, static_cast<size_t>(last - at));
            const auto next = at + static_cast<std::ptrdiff_t>(take);
            bucket.chunks.emplace_back(at, next);
            at = next;
        }
        first = last;
    }
    entries = {};
}

void TwTimeIndex::Visit(const Bucket& bucket, int64_t first, int64_t last, int64_t at, std::vector<uint32_t>& ids) {
    if (bucket.chunks.empty() || first > last) return;
    const Entry key{first, 0, 0};
    for (size_t c = ChunkOf(bucket, key); c < bucket.chunks.size(); ++c) {
        const Chunk& chunk = bucket.chunks[c];
        auto it = chunk.begin();
        if (it->from < first) it = std::lower_bound(chunk.begin(), chunk.end(), key, Before);
        for (; it != chunk.end(); ++it) {
            if (it->from > last) return;
            if (it->to >= at) ids.push_back(it->id);
        }
    }
}

void TwTimeIndex::Place(uint32_t id, const std::optional<TwTimeSpan>& extent) {
    if (!extent) {
        always_.insert(std::lower_bound(always_.begin(), always_.end(), id), id);
        where_[id] = kAlways;
    } else {
        const uint8_t k = ClassOf(*extent);
        Insert(buckets_[k], Entry{extent->from, extent->to, id});
        where_[id] = k;
        from_[id] = extent->from;
    }
    ++count_;
}

void TwTimeIndex::Unplace(uint32_t id) {
    if (id >= where_.size() || where_[id] == kAbsent) return;
    if (where_[id] == kAlways) {
        const auto it = std::lower_bound(always_.begin(), always_.end(), id);
        if (it != always_.end() && *it == id) always_.erase(it);
    } else {
        Remove(buckets_[where_[id]], Entry{from_[id], 0, id});
    }
    where_[id] = kAbsent;
    --count_;
}

void TwTimeIndex::Set(uint32_t id, const std::optional<TwTimeSpan>& extent) {
    if (id >= where_.size()) {
        where_.resize(size_t{id} + 1, kAbsent);
        from_.resize(size_t{id} + 1, 0);
    }
    // Most updates leave an item's times alone: its entry stays where it is.
    if (extent && where_[id] == ClassOf(*extent) && from_[id] == extent->from) {
        Bucket& bucket = buckets_[where_[id]];
        const Entry key{extent->from, 0, id};
        Chunk& chunk = bucket.chunks[ChunkOf(bucket, key)];
        const auto it = std::lower_bound(chunk.begin(), chunk.end(), key, Before);
        if (it != chunk.end() && it->from == key.from && it->id == id) {
            it->to = extent->to;
            return;
        }
    }
    Unplace(id);
    Place(id, extent);
}

void TwTimeIndex::Erase(uint32_t id) { Unplace(id); }

void TwTimeIndex::Clear() {
    for (Bucket& bucket : buckets_) bucket.chunks.clear();
    always_.clear();
    where_.clear();
    from_.clear();
    count_ = 0;
}

void TwTimeIndex::Collect(const TwTimeSpan& span, std::vector<uint32_t>& ids) const {
    ids.clear();
    for (size_t k = 0; k < kClassCount; ++k) {
        // An entry of class k that reaches span starts at most its class
        // length before it; the last class has no such bound.
        const int64_t first =
            k < kClassLengths.size() ? SaturatingSub(span.from, kClassLengths[k]) : TwTimeSpan::kOpenStart;
        Visit(buckets_[k], first, span.to, span.from, ids);
    }
    ids.insert(ids.end(), always_.begin(), always_.end());
    std::sort(ids.begin(), ids.end());
}
