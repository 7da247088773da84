// "GetOptions": the server options as (name, value) records, read on the
// caller's thread into the operation's sequence.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "platform/binding/sequence.h"

class TwGetOptionsRequest final : public TwServerRequest {
public:
    // out belongs to the caller and must outlive the request.
    TwGetOptionsRequest(TwDataView& view, binding::Sequence* out);
    ~TwGetOptionsRequest() override;

protected:
    void Work() override;

private:
    binding::Sequence* out_;  // not owned
};
