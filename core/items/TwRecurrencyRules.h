// Recurrence rules: how a TwRecurrency started at an item's start expands into
// occurrences, finds the next and the previous one, and follows a moved start.
// The operations are members of TwRecurrency; this header adds their bounds
// and an expansion into a plain vector for callers that expand in bulk.
//
// Every walk is bounded: it jumps straight to the period of the window start,
// stops after a full calendar cycle of periods without any candidate, and
// never passes the last valid year, whatever the stored fields hold.
#pragma once

#include <cstddef>
#include <vector>

#include "core/items/TwItemParts.h"
#include "platform/tools/date_time.h"

// The next-occurrence search finds nothing later than this.
inline constexpr tools::DateTime kOccurrenceSearchEnd{tools::Date(3000, 1, 1), tools::Time(0)};

// Periods a single walk may visit at most: more than there are days in the
// years 1 to 9999, so no legitimate walk reaches it.
inline constexpr int64_t kMaxWalkPeriods = 4'000'000;

// The occurrences TwRecurrency::GetOccurrences would add, appended to out
// (same order, same stop rule with maxCount counting out's entries).
void ExpandOccurrences(const TwRecurrency& rule, const tools::DateTime& start, const tools::DateTime& from,
                       const tools::DateTime& to, std::vector<tools::DateTime>& out, size_t maxCount);
