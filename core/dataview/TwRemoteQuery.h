// A data view of another server that a view opened to forward a busy-range
// query there, logged in as the interoperability account: held for the
// query's one call, or in the view's remote-query slot while a live query
// runs there. Members go in reverse order: the remote view first, then the
// other server's instance provider, then the connection.
#pragma once

#include <cstdint>

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/reference.h"
#include "platform/binding/service_manager.h"
#include "platform/binding/ustring.h"

struct TwRemoteQuery {
    binding::UString connectionText;                   // "rox://host:port"
    binding::Reference<binding::XConnection> connection;
    binding::Reference<binding::XInstanceProvider> provider;
    binding::Reference<XRemoteScheduleDataView> view;
    int32_t remoteHandle = 0;  // the other server's handle of a live query
};
