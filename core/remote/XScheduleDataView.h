// The data view of a client's own process: the remote data view with a
// reference to another view it stands for. The stub serves only the three
// methods declared here, numbered from 0.
#pragma once

#include <cstdint>

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"

class XScheduleDataView : public XRemoteScheduleDataView {
public:
    static constexpr uint32_t kSetReference = 0;
    static constexpr uint32_t kClearReference = 1;
    static constexpr uint32_t kHasOtherView = 2;

    virtual void setReference(const binding::Reference<binding::XInterface>& other) = 0;
    virtual void clearReference() = 0;
    virtual bool hasOtherView() = 0;
};

// The key of the interface's id, built once; the same on every call.
binding::InterfaceKey GetRikXScheduleDataView();
// "kelvarn.schedule.XScheduleDataView", registered by name at load
// (RegisterScheduleRoxTypes).
const binding::TypeDescription* GetXScheduleDataViewRoxType();

// out is cleared, then becomes the object's interface when the object is not
// null and offers it.
void QueryXScheduleDataView(binding::Reference<XScheduleDataView>& out, binding::XInterface* object);
