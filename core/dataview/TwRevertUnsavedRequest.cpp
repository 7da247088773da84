/*
 * Runs the server's RevertUnsaved as an exclusive, synchronous request; when GetServer gives null,
 * the request does nothing.
 */
#include "core/dataview/TwRevertUnsavedRequest.h"

#include "core/dataview/TwRequestFlags.h"
#include "core/dataview/TwScheduleServer.h"

TwRevertUnsavedRequest::TwRevertUnsavedRequest(TwDataView& view)
    : TwServerRequest(u"RevertUnsaved", view, TwRequestFlags::Exclusive | TwRequestFlags::Synchronous) {}

void TwRevertUnsavedRequest::Work() {
    if (TwScheduleServer* server = GetServer()) server->RevertUnsaved();
}
