// Names of item properties and containers that more than one file uses,
// written once: a misspelt name then fails to build instead of reading
// nothing.
#pragma once

namespace item_names {

inline constexpr char16_t kUid[] = u"Uid";
inline constexpr char16_t kTitle[] = u"Title";
inline constexpr char16_t kStartDate[] = u"StartDate";
inline constexpr char16_t kEndDate[] = u"EndDate";
inline constexpr char16_t kDayEvent[] = u"DayEvent";

inline constexpr char16_t kEventsContainer[] = u"Client.Rights.Events";
// The events with their recurrences unfolded, as the calendar views read them.
inline constexpr char16_t kRecurringEventsContainer[] = u"Recurring.Client.Rights.Events";
inline constexpr char16_t kResourcesContainer[] = u"Rights.Resources";

}  // namespace item_names
