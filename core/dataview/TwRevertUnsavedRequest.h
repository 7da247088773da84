// "RevertUnsaved": synchronous and exclusive. Run for a writer that has just
// learnt its changes could not be stored: every object whose stream fell
// behind memory goes back to its stored form (TwScheduleServer::
// RevertUnsaved), so no other client is shown a refused change and the
// writer's retry stores it once.
#pragma once

#include "core/dataview/TwServerRequest.h"

class TwRevertUnsavedRequest final : public TwServerRequest {
public:
    explicit TwRevertUnsavedRequest(TwDataView& view);

protected:
    void Work() override;
};
