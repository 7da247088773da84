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

protected:
    void Work() override;
};
