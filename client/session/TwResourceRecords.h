// Readers of the container of users and resources ("Rights.Resources"):
// the first three read through a short-lived client data view on the local
// data view, GetUserCategories through one query. A missing container reads
// as an empty one; other exceptions reach the caller. No reader asks for a
// resource's Password.
#pragma once

#include <cstdint>

#include "client/session/LocalDataView.h"
#include "core/items/TwClientResource.h"
#include "core/items/TwResource.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"

// Resources that are administrators and can be scheduled, the server's
// built-in accounts left out as the server leaves them out.
uint16_t CountAdministrators(LocalDataView& view);
// True unless another resource (another Uid) has resource's Login.
bool IsLoginUnique(LocalDataView& view, const TwResource& resource);
// Assigns the resource uid to out; false, out untouched, when there is none.
bool GetResourceByUid(LocalDataView& view, const binding::UString& uid, TwClientResource& out);
// The Categories ([]UString) of the resource uid; the logged-in user's come
// from its record without a call. Empty when there is no such resource.
void GetUserCategories(LocalDataView& view, TwValueList& out, const binding::UString& uid);
