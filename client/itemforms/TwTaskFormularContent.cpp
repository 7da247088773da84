#include "client/itemforms/TwTaskFormularContent.h"

#include <memory>

#include "client/forms/FmxControl.h"
#include "client/frame/TwFrame.h"
#include "client/itemforms/TwClientTask.h"
#include "client/itemforms/TwFormular.h"
#include "client/options/TwTaskStyleOptions.h"

TwTaskFormularContent::TwTaskFormularContent(TwFormular& form, UString typeName)
    : TwScheduleItemFormularContent(form, std::move(typeName)) {
    form.GetFrame().SetOptionsPrefix(UString(kOptionsPrefix));
}

void TwTaskFormularContent::Create(TwFormular& form, const UString& typeName) {
    form.AdoptContent(std::make_unique<TwTaskFormularContent>(form, typeName));
}

TwObject::Ptr TwTaskFormularContent::CreateItem() const {
    return TwClientTask::Class()->GetDefaultObject()->Clone();
}

void TwTaskFormularContent::ControlChanged(FmxControl& control) {
    if (IsClosing()) return;
    if (control.GetName() == UString(kParticipantsControl)) {
        TakeBackParticipants();
        return;
    }
    TwScheduleItemFormularContent::ControlChanged(control);
}

void TwTaskFormularContent::StorePages() {
    TwScheduleItemFormularContent::StorePages();
    if (IsClosing() || GetTopControl() == nullptr) return;
    if (auto* style = dynamic_cast<TwTaskStyleOptions*>(
            GetForm().GetFrame().FindOptions(UString(kStyleOptions), TwFrame::OptionSlot::kHolder))) {
        style->DetailsPage = GetShownPage();
    }
}

uint16_t TwTaskFormularContent::GetInitialPage() const {
    const auto* style = dynamic_cast<const TwTaskStyleOptions*>(
        GetForm().GetFrame().FindOptions(UString(kStyleOptions), TwFrame::OptionSlot::kHolder));
    return style != nullptr ? style->DetailsPage : 0;
}
