/*
 * Keeps a login name and a password from construction until Work hands both to the view's DoLogin,
 * under the same request name as TwLoginByUidRequest.
 */
#include "core/dataview/TwLoginRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwLoginRequest::TwLoginRequest(TwDataView& view, binding::UString login, binding::UString password)
    : TwServerRequest(u"Login", view, TwRequestFlags::Synchronous | TwRequestFlags::SerialPerView),
      login_(std::move(login)),
      password_(std::move(password)) {}

TwLoginRequest::~TwLoginRequest() = default;

void TwLoginRequest::Work() { GetView()->DoLogin(login_, password_); }
