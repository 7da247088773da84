// The views' time-zone dialog (form 338) over a TwVTimeZoneOneOnlyDlgObject:
// its list box "TimeZoneUid" shows the zones of the data view's server by
// their descriptions and writes the chosen zone's uid back on OK.
#pragma once

#include <cstdint>

#include "client/session/TwTimeZoneViewScope.h"
#include "client/forms/TwFormDialog.h"
#include "client/session/LocalDataView.h"

struct TwVTimeZoneOneOnlyDlgObject;

class TwTimeZoneDialog final : public TwFormDialog {
public:
    static constexpr uint16_t kForm = 338;
    static constexpr uint32_t kStyle = 1280;

    // record must outlive the dialog.
    TwTimeZoneDialog(const gui::Window& parent, const LocalDataViewRef& dataView, TwVTimeZoneOneOnlyDlgObject& record);

    // Runs the dialog on zone; OK with a zone chosen rewrites it. The end code.
    static int Run(const gui::Window& parent, const LocalDataViewRef& dataView, binding::UString& zone);

private:
    LocalDataViewRef dataView_;  // keeps the server's view alive while the list uses it
    TwTimeZoneViewScope zones_;  // the zones listed are this server's
};
