/*
 * Gathers property names and filter terms, then hands them to the view in one call and keeps the
 * answer.
 */
#include "core/dataview/TwDataViewQuery.h"

#include <utility>

TwDataViewQuery::TwDataViewQuery(binding::Reference<XRemoteScheduleDataView> view, binding::UString path,
                                 binding::UString uid)
    : path_(std::move(path)), uid_(std::move(uid)), view_(std::move(view)) {}

void TwDataViewQuery::AddFilterTerm(const binding::UString& name, const TwValueHolder& value, uint16_t op) {
    TwPropertyQuery* term = filter_.Query.Append();
    if (term == nullptr) return;
    term->PropertyName = name;
    term->Operator = op;
    term->Value = value;
}

void TwDataViewQuery::Run() {
    if (hasRun_) return;
    // Set before the call, so a query that throws is not sent again by a later Run.
    hasRun_ = true;
    TwPropertySetUpdateList found;
    view_->query(found, path_, uid_, filter_, names_);
    result_ = found;
}
