// The user record behind a participant's calendar URL: the configured
// server the URL names, asked through its own connection (its configured
// login) for the resource whose Login is the URL's user. Servers are tried
// from the last configured to the first. Hosts compare as text, ignoring
// case, with "localhost" standing for 127.0.0.1, and ports exactly: no host
// from an item reaches a resolver. A server that cannot be reached or
// asked, a URL of another kind, or no client session counts as not found.
#pragma once

#include "client/session/TwClientDataView.h"
#include "platform/binding/ustring.h"

// True with the user's Uid and the data view that found it.
bool FindParticipantUserUid(const binding::UString& calendarUrl, binding::UString& uid,
                            TwClientDataView::DataViewRef& dataView);
