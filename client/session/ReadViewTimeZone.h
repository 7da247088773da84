// The time zone a data view shows its calendars in, as its server holds
// it: the zone in which a calendar text from elsewhere means its times when
// it names none ("floating" times).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/items/TwTimeZone.h"

class LocalDataView;

// The record of the view's time zone (LocalDataView::GetTimeZoneUid);
// nothing when the view has no zone or the server no record of it, as the
// view itself then shows UTC. The server's exceptions reach the caller.
std::optional<TwTimeZone> ReadViewTimeZone(LocalDataView& view);

// The records of the server's time zones, at most limit of them; none when
// the server does not list them.
std::vector<TwTimeZone> ReadServerTimeZones(LocalDataView& view, size_t limit);
