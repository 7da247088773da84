#include "client/explorer/TwTimeZoneDialog.h"

#include "client/explorer/TwVTimeZoneOneOnlyDlgObject.h"
#include "client/forms/FmxFormServices.h"

TwTimeZoneDialog::TwTimeZoneDialog(const gui::Window& parent, const LocalDataViewRef& dataView,
                                   TwVTimeZoneOneOnlyDlgObject& record)
    : TwFormDialog(parent, TwResId(kForm), &record, kStyle), dataView_(dataView), zones_(dataView) {
    // The form engine fills the zone list through the view.
    if (dataView.ref) GetControlList().GetTranslator().SetDataView(FmxFormServices::DataView(dataView.ref.get()));
}

int TwTimeZoneDialog::Run(const gui::Window& parent, const LocalDataViewRef& dataView, binding::UString& zone) {
    TwVTimeZoneOneOnlyDlgObject record;
    record.TimeZoneUid = zone;
    int result = 0;
    {
        TwTimeZoneDialog dialog(parent, dataView, record);
        result = dialog.Execute();
    }
    // A list the server could not fill reads back empty: that is no choice.
    if (result == 1 && !record.TimeZoneUid.IsEmpty()) zone = record.TimeZoneUid;
    return result;
}
