// Whether a schedule item is the own item of a calendar's owner, and what
// an item names as its owner when it names nobody.
//
// The one rule every level uses (the rights filter for access modes, updates,
// removal and distribution; the class filter for "IsOwner" and the owner
// version): the ResourceUid of the item's Owner must be a calendar URL of
// this server that names the owner (ResolveLocalUserUrl). Items made through
// the client carry that URL. A bare uid, another server's URL or an Owner
// without ResourceUid makes an item nobody's here, so a writer cannot make an
// item count as the owner's without naming his calendar.
//
// Takes the server lock (through ResolveLocalUserUrl).
#pragma once

#include "platform/binding/ustring.h"

class TwObject;
class TwScheduleServer;
struct TwParticipant;
struct TwResource;

// False for null, for objects that are no schedule items and without server.
bool IsOwnItem(TwScheduleServer* server, const TwObject* item, const binding::UString& ownerUid);

// Whether an item's Owner names nobody: neither a calendar URL nor an
// address (a name alone reaches no one). Such an item belongs to the
// calendar it is in: an import without an organiser gives one.
bool NamesNoOwner(const TwParticipant& owner);
// The Owner of a new item of user's calendar on server: the user as
// organiser, with his name, e-mail address and calendar URL.
void MakeOwnerParticipant(const TwScheduleServer& server, const TwResource& user, TwParticipant& out);
