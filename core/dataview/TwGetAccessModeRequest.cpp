/*
 * Binds one container's path and uid to a synchronous request whose Work stores the view's answer
 * in accessMode_.
 */
#include "core/dataview/TwGetAccessModeRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwGetAccessModeRequest::TwGetAccessModeRequest(TwDataView& view, binding::UString path, binding::UString uid)
    : TwServerRequest(u"GetAccessMode", view, TwRequestFlags::Synchronous), path_(std::move(path)), uid_(std::move(uid)) {
    // The parameters were moved from in the initializers, so the members are passed.
    SetContainerKeys(path_, uid_);
}

TwGetAccessModeRequest::~TwGetAccessModeRequest() = default;

void TwGetAccessModeRequest::Work() { accessMode_ = GetView()->DoGetAccessMode(path_, uid_); }
