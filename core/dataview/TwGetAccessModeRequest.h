// "GetAccessMode": the viewer's access mode on a container, found on the
// caller's thread and kept in the request for the operation to return.
#pragma once

#include <cstdint>

#include "core/dataview/TwServerRequest.h"
#include "platform/binding/ustring.h"

class TwGetAccessModeRequest final : public TwServerRequest {
public:
    TwGetAccessModeRequest(TwDataView& view, binding::UString path, binding::UString uid);
    ~TwGetAccessModeRequest() override;

    // Valid once the request has run.
    uint16_t GetAccessMode() const { return accessMode_; }

protected:
    void Work() override;

private:
    binding::UString path_;
    binding::UString uid_;
    uint16_t accessMode_ = 0;
};
