#include "client/itemforms/TwTaskFormularContent.h"

#include <memory>

#include "client/frame/TwFrame.h"
#include "client/itemforms/TwClientTask.h"
#include "client/itemforms/TwFormular.h"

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
