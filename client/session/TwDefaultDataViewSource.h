// Where time zones are read: the data view of the default server's
// connection context, connected (with its retry and messages) on demand. The
// connection contexts implement it; until one is installed, time zones are
// read through no view.
#pragma once

#include "core/remote/XRemoteScheduleDataView.h"
#include "platform/binding/reference.h"

class TwDefaultDataViewSource {
public:
    virtual ~TwDefaultDataViewSource() = default;
    // Empty when no view can be had; a failure to connect may also raise.
    virtual binding::Reference<XRemoteScheduleDataView> GetDefaultDataView() = 0;
};
