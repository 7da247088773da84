// One way to write the calendars of this machine: a calendar URL with a
// port whose host names this machine (TwScheduleServer::IsOwnHost: its
// names, a loopback address, an address of one of its interfaces) gets the
// host this server writes into its own calendar URLs. Names are never
// resolved, so another host stays as written, as do a URL without a port or
// with a path and every URL of a server without a port (its "localhost" is
// no host a peer reaches).
//
// Takes nothing but what IsOwnHost reads; no lock.
#pragma once

#include "platform/binding/ustring.h"

class TwScheduleServer;

// True when url changed.
bool CanonicalizeScheduleHost(const TwScheduleServer& server, binding::UString& url);
