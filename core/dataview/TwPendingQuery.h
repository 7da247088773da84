// The placeholder that holds a live query's slot in its data view while the
// request that builds the query waits or runs. Stopping or destroying it
// cancels that request; the request, when it goes first, clears the link.
//
// The link to the request and the request's link back are written under the
// view lock (or by the request's destructor, which takes it).
#pragma once

#include "core/dataview/TwContainerLayer.h"

class TwCreateQueryRequest;
class TwRequestScheduler;

class TwPendingQuery final : public TwContainerLayer {
public:
    TwPendingQuery(TwRequestScheduler* scheduler, TwCreateQueryRequest* request)
        : scheduler_(scheduler), request_(request) {}
    // Cancels the request when the link is still set.
    ~TwPendingQuery() override;

    // A placeholder has no result.
    void Run(TwPropertySetUpdateList& updates) override;
    // Cancels the request when the link is still set; the link itself is
    // cleared by the request.
    void Stop() override;

    TwCreateQueryRequest* GetRequest() const { return request_; }
    void ClearRequest() { request_ = nullptr; }

private:
    TwRequestScheduler* scheduler_;
    TwCreateQueryRequest* request_;  // guarded by the view lock
};
