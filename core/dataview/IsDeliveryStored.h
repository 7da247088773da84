// Whether the change that made a delivery is stored on this server: asked
// at a start for each delivery a crash left before its change was known to
// be stored (its send queue file written, its commit perhaps not). The
// sender's calendar here (the organiser's for a request or a cancel, the
// answering participant's for a reply) must hold the item as the delivery
// carries it, or a later state of it:
// - a request: the item, with a change counter ("OwnerVersion") and stamp
//   ("LastModified", as the delivery gives it in UTC) at least the
//   delivery's;
// - a cancel: the item gone, or at least that new and no longer naming the
//   recipient among those who want its updates;
// - a reply: the item, whose entry of the answering participant holds the
//   answer (state and notes) delivered.
// The stamps compared were both read off this server's clock.
//
// Takes the server lock.
#pragma once

#include <cstdint>

#include "core/values/TwPropertyValue.h"
#include "platform/binding/ustring.h"

class TwScheduleServer;

// kind: TwSendKind; container: "Events" or "Tasks"; recipient: the calendar
// URL it goes to; values: the delivery's, by name (typed for the item's
// class). False when the sender's calendar is not one of this server's.
bool IsDeliveryStored(TwScheduleServer& server, uint16_t kind, const binding::UString& container,
                      const binding::UString& uid, const binding::UString& recipient,
                      const TwPropertyValueList& values);
