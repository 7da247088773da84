// A client's manager of data views: the view of one of its server
// connections by name.
#pragma once

#include <cstdint>

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/reference.h"
#include "platform/binding/type_description.h"

class XRemoteScheduleDataViewManager : public virtual binding::XInterface {
public:
    static constexpr uint32_t kGetDataView = 0;

    // Empty when no connection has that name.
    virtual binding::Reference<XRemoteScheduleDataView> getDataView(const binding::UString& connectionName) = 0;
};

// The key of the interface's id, built once; the same on every call.
binding::InterfaceKey GetRikXRemoteScheduleDataViewManager();
// "kelvarn.schedule.XRemoteScheduleDataViewManager", registered by name at load
// (RegisterScheduleRoxTypes).
const binding::TypeDescription* GetXRemoteScheduleDataViewManagerRoxType();

// out is cleared, then becomes the object's interface when the object is not
// null and offers it.
void QueryXRemoteScheduleDataViewManager(binding::Reference<XRemoteScheduleDataViewManager>& out,
                                         binding::XInterface* object);
