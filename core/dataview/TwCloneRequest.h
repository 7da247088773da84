// "Clone": a new view of the same user, made on the caller's thread while no
// other request of the view runs; kept in the request for the operation.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/reference.h"

class TwCloneRequest final : public TwServerRequest {
public:
    explicit TwCloneRequest(TwDataView& view);
    ~TwCloneRequest() override;

    // Empty until the run made a view.
    const binding::Reference<XRemoteScheduleDataView>& GetResult() const { return result_; }

protected:
    void Work() override;

private:
    binding::Reference<XRemoteScheduleDataView> result_;
};
