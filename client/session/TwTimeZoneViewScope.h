// While it lives, the time zones a dialog lists are read through the data
// view it was given, as the dialog's server names them; before and after,
// through whatever source was installed.
#pragma once

#include "client/session/LocalDataView.h"
#include "client/session/TwDefaultDataViewSource.h"

class TwTimeZoneViewScope final : public TwDefaultDataViewSource {
public:
    // Nothing changes for an empty view.
    explicit TwTimeZoneViewScope(const LocalDataViewRef& view);
    ~TwTimeZoneViewScope() override;
    TwTimeZoneViewScope(const TwTimeZoneViewScope&) = delete;
    TwTimeZoneViewScope& operator=(const TwTimeZoneViewScope&) = delete;

    binding::Reference<XRemoteScheduleDataView> GetDefaultDataView() override { return view_; }

private:
    binding::Reference<XRemoteScheduleDataView> view_;
    TwDefaultDataViewSource* previous_ = nullptr;
    bool installed_ = false;
};
