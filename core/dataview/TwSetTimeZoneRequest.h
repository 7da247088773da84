// "SetTimeZone": queued; never beside another request of the same view, and
// none of the view's later requests passes it.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "platform/binding/ustring.h"

class TwSetTimeZoneRequest final : public TwServerRequest {
public:
    TwSetTimeZoneRequest(TwDataView& view, binding::UString timeZoneUid);
    ~TwSetTimeZoneRequest() override;

protected:
    void Work() override;

private:
    binding::UString timeZoneUid_;
};
