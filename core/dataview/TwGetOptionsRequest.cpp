/*
 * Has the view write its options straight into the caller's sequence, keeping no copy.
 */
#include "core/dataview/TwGetOptionsRequest.h"

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwGetOptionsRequest::TwGetOptionsRequest(TwDataView& view, binding::Sequence* out)
    : TwServerRequest(u"GetOptions", view, TwRequestFlags::Synchronous), out_(out) {}

TwGetOptionsRequest::~TwGetOptionsRequest() = default;

// The pointer given to the constructor must not be null, since it is dereferenced here.
void TwGetOptionsRequest::Work() { GetView()->DoGetOptions(*out_); }
