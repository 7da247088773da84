/*
 * Carries a time zone uid to the view: the constructor moves it into the request, which keeps it
 * until Work passes it to DoSetTimeZone.
 */
#include "core/dataview/TwSetTimeZoneRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwSetTimeZoneRequest::TwSetTimeZoneRequest(TwDataView& view, binding::UString timeZoneUid)
    : TwServerRequest(u"SetTimeZone", view, TwRequestFlags::Owned | TwRequestFlags::StrictPerView),
      timeZoneUid_(std::move(timeZoneUid)) {}

TwSetTimeZoneRequest::~TwSetTimeZoneRequest() = default;

void TwSetTimeZoneRequest::Work() { GetView()->DoSetTimeZone(timeZoneUid_); }
