// "Cleanup": queued and exclusive; purges the objects marked removed once the
// last data view of the process is gone. It belongs to no view and holds its
// server until it is destroyed.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "platform/tools/ref.h"

class TwCleanupRequest final : public TwServerRequest {
public:
    explicit TwCleanupRequest(tools::Ref<TwScheduleServer> server);
    ~TwCleanupRequest() override;

    // Returns once every clean-up posted so far is destroyed, and with it
    // the server it held (unless someone else holds it). The server's end
    // still stores through the format manager. Not from inside a request.
    static void WaitForAll();

protected:
    void Work() override;
};
