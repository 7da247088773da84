// "CoreReleaseQuery": ends a live query on a worker; never beside another
// request of the same view. Its keys are those of the query's container,
// which the view sets from the query slot.
#pragma once

#include <cstdint>

#include "core/dataview/TwServerRequest.h"

class TwCoreReleaseQueryRequest final : public TwServerRequest {
public:
    TwCoreReleaseQueryRequest(TwDataView& view, int32_t handle);
    ~TwCoreReleaseQueryRequest() override;

protected:
    void Work() override;

private:
    int32_t handle_;
};
