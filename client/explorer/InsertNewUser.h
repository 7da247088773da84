// The insert that makes a new user on a server from the record the new
// user's dialog collected: its values that differ from a default
// TwResource, and always "IsAdministrator" and "MayRemoveForeignItems", so
// that the user has exactly the rights the dialog shows, whatever default
// the server's class gives.
#pragma once

#include "core/items/TwResource.h"
#include "core/values/TwPropertySetUpdate.h"

class XRemoteScheduleDataView;

// One insert (Type 2, Uid the record's) into out.
void BuildNewUserInsert(const TwResource& collected, TwPropertySetUpdateList& out);
// Sends it to "Rights.Resources"; the data view's exceptions reach the caller.
void InsertNewUser(XRemoteScheduleDataView& view, const TwResource& collected);
