// The day view's time-zone dialog (form 314) over a TwVTimeZoneDlgObject:
// the own zone, the second zone and its check box, bound by name. Both
// zone lists come from the server of the data view handed in.
#pragma once

#include <cstdint>

#include "client/forms/TwFormDialog.h"
#include "client/session/LocalDataView.h"
#include "client/session/TwTimeZoneViewScope.h"

struct TwVTimeZoneDlgObject;

class TwVTimeZoneDlg final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 314;
    static constexpr uint32_t kStyle = 0x500;

    // record must outlive the dialog.
    TwVTimeZoneDlg(const gui::Window& parent, const LocalDataViewRef& dataView, TwVTimeZoneDlgObject& record);
    ~TwVTimeZoneDlg() override = default;

    bool CheckValues() override { return true; }

private:
    LocalDataViewRef dataView_;  // keeps the server's view alive while the lists use it
    TwTimeZoneViewScope zones_;  // the zones listed are that server's
};
