/*
 * Carries option records to the view: the constructor stores them in values_, and Work passes them
 * to DoSetOptions when the request runs.
 */
#include "core/dataview/TwSetOptionsRequest.h"

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwSetOptionsRequest::TwSetOptionsRequest(TwDataView& view, const binding::Sequence& values)
    : TwServerRequest(u"SetOptions", view, TwRequestFlags::Exclusive | TwRequestFlags::Owned), values_(values) {}

TwSetOptionsRequest::~TwSetOptionsRequest() = default;

void TwSetOptionsRequest::Work() { GetView()->DoSetOptions(values_); }
