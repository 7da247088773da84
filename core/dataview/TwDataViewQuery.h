// A one-shot query built by client code: the properties to deliver, a filter
// of terms, and a run through a data view (local or remote) that fills the
// result once. Used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/remote/XRemoteScheduleDataView.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "core/values/TwPropertySetUpdate.h"
#include "core/values/TwValueHolder.h"
#include "platform/binding/reference.h"
#include "platform/binding/ustring.h"

class TwDataViewQuery {
public:
    TwDataViewQuery(binding::Reference<XRemoteScheduleDataView> view, binding::UString path, binding::UString uid);

    // Appends the term "name operator value"; 2 compares for equality.
    void AddFilterTerm(const binding::UString& name, const TwValueHolder& value, uint16_t op);
    // Queries the view the first time only; later runs keep the first
    // result. Exceptions of the view reach the caller and leave the result
    // empty.
    void Run();

    TwPropertyNameList& PropertyNames() { return names_; }
    const TwPropertySetQuery& Filter() const { return filter_; }
    const TwPropertySetUpdateList& Result() const { return result_; }

private:
    binding::UString path_;
    binding::UString uid_;
    binding::Reference<XRemoteScheduleDataView> view_;
    TwPropertyNameList names_;
    TwPropertySetQuery filter_;
    TwPropertySetUpdateList result_;
    bool hasRun_ = false;
};
