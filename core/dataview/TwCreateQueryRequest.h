// "CreateQuery": builds a live query on a worker for the query slot the view
// gave it; the handle was returned to the caller before.
#pragma once

#include <cstdint>

#include "core/dataview/TwServerRequest.h"
#include "core/remote/XQueryListener.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwCreateQueryRequest final : public TwServerRequest {
public:
    TwCreateQueryRequest(TwDataView& view, int32_t queryIndex, binding::UString path, binding::UString uid,
                         const TwPropertySetQuery& query, const TwPropertyNameList& names,
                         binding::Reference<XQueryListener> listener);
    ~TwCreateQueryRequest() override;

    int32_t GetQueryIndex() const { return queryIndex_; }

protected:
    void Work() override;

private:
    int32_t queryIndex_;
    binding::UString path_;
    binding::UString uid_;
    TwPropertySetQuery query_;
    TwPropertyNameList names_;
    binding::Reference<XQueryListener> listener_;
};
