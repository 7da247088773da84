/*
 * Runs the view's DoClone as a request and keeps the new view in result_ until the caller collects
 * it.
 */
#include "core/dataview/TwCloneRequest.h"

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwCloneRequest::TwCloneRequest(TwDataView& view)
    : TwServerRequest(u"Clone", view, TwRequestFlags::Synchronous | TwRequestFlags::StrictPerView) {}

TwCloneRequest::~TwCloneRequest() = default;

void TwCloneRequest::Work() { GetView()->DoClone(result_); }
