/*
 * Builds a live query whose handle the caller already holds; request and placeholder point at each
 * other until one unlinks.
 */
#include "core/dataview/TwCreateQueryRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwCreateQueryRequest::TwCreateQueryRequest(TwDataView& view, int32_t queryIndex, binding::UString path,
                                           binding::UString uid, const TwPropertySetQuery& query,
                                           const TwPropertyNameList& names,
                                           binding::Reference<XQueryListener> listener)
    : TwServerRequest(u"CreateQuery", view, TwRequestFlags::Owned),
      queryIndex_(queryIndex),
      path_(std::move(path)),
      uid_(std::move(uid)),
      query_(query),
      names_(names),
      listener_(std::move(listener)) {
    // Uses the members, since the parameters were moved from above.
    SetContainerKeys(path_, uid_);
}

TwCreateQueryRequest::~TwCreateQueryRequest() {
    // Needed when posting fails too, or the placeholder would keep a dangling pointer.
    if (TwDataView* view = GetView()) view->ForgetCreateRequest(*this);
}

void TwCreateQueryRequest::Work() {
    // Passes itself so the view can check for cancellation before filling the slot.
    GetView()->DoCreateQuery(*this, queryIndex_, path_, uid_, query_, names_, listener_);
}
