/*
 * Keeps a uid and a password from construction until Work hands both to the view's DoLoginByUid;
 * the base class gets the request's name, view and flags.
 */
#include "core/dataview/TwLoginByUidRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwLoginByUidRequest::TwLoginByUidRequest(TwDataView& view, binding::UString uid, binding::UString password)
    : TwServerRequest(u"Login", view, TwRequestFlags::Synchronous | TwRequestFlags::SerialPerView),
      uid_(std::move(uid)),
      password_(std::move(password)) {}

TwLoginByUidRequest::~TwLoginByUidRequest() = default;

void TwLoginByUidRequest::Work() { GetView()->DoLoginByUid(uid_, password_); }
