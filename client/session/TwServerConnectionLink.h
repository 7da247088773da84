// What a local data view asks of the connection context that made it: a probe
// of the connection, a new server view, the configured server path and time
// zone. The context hands it out as a weak anchor (std::weak_ptr), which
// yields nothing once the context is gone; reconnections may call it from
// any client thread.
#pragma once

#include "client/options/TwCalendarServerPath.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwServerConnectionLink {
public:
    virtual ~TwServerConnectionLink() = default;

    // Probes a remote server and drops the context's remote links when it no
    // longer answers. Exceptions other than the probe's pass to the caller.
    virtual void CheckConnection() = 0;
    // A new view of the server, or empty while the context is closing;
    // raises TwCantConnectException when none can be had.
    virtual binding::Reference<XRemoteScheduleDataView> OpenServerDataView() = 0;
    // Copies the context's configured server path into out.
    virtual void GetServerPath(TwCalendarServerPath& out) = 0;
    // The configured time zone of the client (TimeZoneUid of the options).
    virtual binding::UString GetTimeZoneUid() = 0;
};
