// "GetContainerLastModified": the newest stamp of a container's objects,
// read on the caller's thread. It runs as a request so that the walk never
// meets an update of the same container midway.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "platform/binding/ustring.h"
#include "platform/tools/date_time.h"

class TwGetContainerLastModifiedRequest final : public TwServerRequest {
public:
    TwGetContainerLastModifiedRequest(TwDataView& view, binding::UString path, binding::UString uid);
    ~TwGetContainerLastModifiedRequest() override;

    // Valid once the request has run.
    const tools::DateTime& GetResult() const { return result_; }

protected:
    void Work() override;

private:
    binding::UString path_;
    binding::UString uid_;
    tools::DateTime result_;
};
