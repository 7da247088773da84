#include "client/views/day/TwVTimeZoneDlg.h"

#include "client/views/day/TwVTimeZoneDlgObject.h"

TwVTimeZoneDlg::TwVTimeZoneDlg(const gui::Window& parent, const LocalDataViewRef& dataView,
                               TwVTimeZoneDlgObject& record)
    : TwFormDialog(parent, TwResId(kForm), &record, kStyle), dataView_(dataView), zones_(dataView_) {
    // The form engine fills the zone lists through the view.
    if (dataView.ref) GetControlList().GetTranslator().SetDataView(FmxFormServices::DataView(dataView.ref.get()));
}
