// Readers of the container of users and resources ("Rights.Resources"):
// the first three read through a short-lived client data view on the local
// data view, GetUserCategories through one query. A missing container reads
// as an empty one; other exceptions reach the caller, but QueryResources
// reports them and answers false. No reader asks for a resource's Password.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "client/session/LocalDataView.h"
#include "core/items/TwClientResource.h"
#include "core/items/TwResource.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "core/values/TwValueList.h"
#include "platform/binding/ustring.h"
#include "platform/tools/diagnostics.h"

// The server's built-in accounts: no Uid, or the interoperability account.
// They are nobody's to manage and never administrators to the server.
bool IsBuiltInAccount(const binding::UString& uid);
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

// Reads into found the records whose property term equals value, with the
// properties names. When the server cannot answer: false, found empty, and a
// diagnostic from component, "what: the server's message".
bool QueryResources(XRemoteScheduleDataView& view, const char16_t* term, const TwValueHolder& value,
                    std::initializer_list<const char16_t*> names, TwPropertySetUpdateList& found,
                    std::string_view component, std::string_view what,
                    tools::DiagnosticLevel level = tools::DiagnosticLevel::kWarning);
