// "SetOptions": queued and exclusive; sets server options from (name, value)
// records. An awaited request raises what the server raised (a refused
// caller, invalid values, options that could not be stored).
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "platform/binding/sequence.h"

class TwSetOptionsRequest final : public TwServerRequest {
public:
    TwSetOptionsRequest(TwDataView& view, const binding::Sequence& values);
    ~TwSetOptionsRequest() override;

protected:
    void Work() override;

private:
    binding::Sequence values_;
};
