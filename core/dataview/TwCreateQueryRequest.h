// "CreateQuery": builds a live query on a worker for the query slot the view
// gave it; the handle was returned to the caller before. Its destructor
// unlinks it from the placeholder that still holds the slot.
#pragma once

#include <cstdint>

#include "core/dataview/TwServerRequest.h"
#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwPendingQuery;

class TwCreateQueryRequest final : public TwServerRequest {
public:
    TwCreateQueryRequest(TwDataView& view, int32_t queryIndex, binding::UString path, binding::UString uid,
                         const TwPropertySetQuery& query, const TwPropertyNameList& names,
                         binding::Reference<XQueryListener> listener);
    ~TwCreateQueryRequest() override;

    int32_t GetQueryIndex() const { return queryIndex_; }
    // The placeholder that holds the query's slot meanwhile; written under
    // the view lock.
    TwPendingQuery* GetPlaceholder() const { return placeholder_; }
    void SetPlaceholder(TwPendingQuery* placeholder) { placeholder_ = placeholder; }

protected:
    void Work() override;

private:
    int32_t queryIndex_;
    binding::UString path_;
    binding::UString uid_;
    TwPropertySetQuery query_;
    TwPropertyNameList names_;
    binding::Reference<XQueryListener> listener_;
    TwPendingQuery* placeholder_ = nullptr;  // guarded by the view lock
};
