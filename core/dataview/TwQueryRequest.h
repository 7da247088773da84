// "Query": a one-shot query run on the caller's thread; the matching objects
// are kept in the request for the operation to hand over.
#pragma once

#include "core/dataview/TwServerRequest.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "platform/binding/ustring.h"

class TwQueryRequest final : public TwServerRequest {
public:
    TwQueryRequest(TwDataView& view, binding::UString path, binding::UString uid, const TwPropertySetQuery& query,
                   const TwPropertyNameList& names);
    ~TwQueryRequest() override;

    // Filled by the run.
    const TwPropertySetUpdateList& GetResult() const { return result_; }

protected:
    void Work() override;

private:
    binding::UString path_;
    binding::UString uid_;
    TwPropertySetQuery query_;
    TwPropertyNameList names_;
    TwPropertySetUpdateList result_;
};
