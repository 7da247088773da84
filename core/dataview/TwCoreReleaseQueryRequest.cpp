/*
 * Queued end of one live query, named by its handle.
 */
#include "core/dataview/TwCoreReleaseQueryRequest.h"

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwCoreReleaseQueryRequest::TwCoreReleaseQueryRequest(TwDataView& view, int32_t handle)
    : TwServerRequest(u"CoreReleaseQuery", view, TwRequestFlags::Owned | TwRequestFlags::StrictPerView),
      handle_(handle) {}

TwCoreReleaseQueryRequest::~TwCoreReleaseQueryRequest() = default;

// Handle 0x8002 means forwarded query 2, while 2 is local slot 2; a slot already emptied is passed
// over.
void TwCoreReleaseQueryRequest::Work() { GetView()->ReleaseQueryHandle(handle_); }
