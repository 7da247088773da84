/*
 * Packages one DoReflectType call of the view as a Synchronous request; Work hands path, uid and
 * the caller's list on, so out must point to a list until Post returns.
 */
#include "core/dataview/TwReflectTypeRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwReflectTypeRequest::TwReflectTypeRequest(TwDataView& view, binding::UString path, binding::UString uid,
                                           TwPropertyInfxList* out)
    : TwServerRequest(u"ReflectType", view, TwRequestFlags::Synchronous),
      path_(std::move(path)),
      uid_(std::move(uid)),
      out_(out) {}

TwReflectTypeRequest::~TwReflectTypeRequest() = default;

void TwReflectTypeRequest::Work() { GetView()->DoReflectType(path_, uid_, *out_); }
