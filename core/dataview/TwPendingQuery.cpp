/*
 * Cancels the building request through the scheduler, from Stop or the destructor, for as long as
 * the link is set.
 */
#include "core/dataview/TwPendingQuery.h"

#include "core/dataview/TwCreateQueryRequest.h"
#include "core/dataview/TwRequestScheduler.h"

TwPendingQuery::~TwPendingQuery() { Stop(); }

void TwPendingQuery::Run(TwPropertySetUpdateList& /*updates*/) {}

void TwPendingQuery::Stop() {
    if (request_ != nullptr && scheduler_ != nullptr) scheduler_->Cancel(request_);
}
