/*
 * Binds one container's path and uid to a synchronous request whose Work has the view fill
 * result_.
 */
#include "core/dataview/TwGetContainerLastModifiedRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwGetContainerLastModifiedRequest::TwGetContainerLastModifiedRequest(TwDataView& view, binding::UString path,
                                                                     binding::UString uid)
    : TwServerRequest(u"GetContainerLastModified", view, TwRequestFlags::Synchronous),
      path_(std::move(path)),
      uid_(std::move(uid)) {
    // Passes the members, because the parameters have already been moved from.
    SetContainerKeys(path_, uid_);
}

TwGetContainerLastModifiedRequest::~TwGetContainerLastModifiedRequest() = default;

// result_ is the output argument; until this runs it holds a default-constructed DateTime.
void TwGetContainerLastModifiedRequest::Work() { GetView()->DoGetContainerLastModified(result_, path_, uid_); }
