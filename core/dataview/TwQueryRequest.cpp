/*
 * Keeps its own copies of the query's arguments, so that Work can hand them to the view's DoQuery,
 * which gets result_ to fill for GetResult.
 */
#include "core/dataview/TwQueryRequest.h"

#include <utility>

#include "core/dataview/TwDataView.h"
#include "core/dataview/TwRequestFlags.h"

TwQueryRequest::TwQueryRequest(TwDataView& view, binding::UString path, binding::UString uid,
                               const TwPropertySetQuery& query, const TwPropertyNameList& names)
    : TwServerRequest(u"Query", view, TwRequestFlags::Synchronous),
      path_(std::move(path)),
      uid_(std::move(uid)),
      query_(query),
      names_(names) {
    // Takes the members: the parameters path and uid were moved from above.
    SetContainerKeys(path_, uid_);
}

TwQueryRequest::~TwQueryRequest() = default;

void TwQueryRequest::Work() { GetView()->DoQuery(result_, path_, uid_, query_, names_); }
