#include "core/dataview/TwUserRightsHandler.h"

#include "core/dataview/TwScheduleServer.h"
#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"

TwUserRightsHandler::TwUserRightsHandler(TwStoredContainer* resources, const binding::UString& viewerUid)
    : resources_(resources), viewerUid_(viewerUid) {
    if (resources_ != nullptr) Refresh(nullptr);
}

TwUserRightsHandler::~TwUserRightsHandler() { Unregister(); }

void TwUserRightsHandler::Register() {
    if (registered_ || resources_ == nullptr) return;
    registered_ = true;
    resources_->AddListener(this);
}

void TwUserRightsHandler::Unregister() {
    if (!registered_) return;
    registered_ = false;
    resources_->RemoveListener(this);
}

void TwUserRightsHandler::Refresh(const TwObject* leaving) {
    const auto* record = dynamic_cast<const TwResource*>(resources_->FindByUid(viewerUid_));
    // The account other calendars deliver as administers nothing, whatever
    // flags its record carries: every peer knows its password.
    const bool delivery = viewerUid_ == binding::UString(TwScheduleServer::kInteroperabilityUid);
    const bool administrator = !delivery && record != nullptr && record != leaving && record->removed == 0 &&
                               (record->IsAdministrator != 0 || record->IsSuperAdministrator != 0);
    administrator_.store(administrator, std::memory_order_release);
}

// Any record: a change of uid may make one the viewer's, or end that.
void TwUserRightsHandler::ObjectChanged(TwObject* object, const TwPropertyValueList&, const TwPropertyValueList&) {
    if (dynamic_cast<const TwResource*>(object) != nullptr) Refresh(nullptr);
}

void TwUserRightsHandler::ObjectInserted(TwObject* object) {
    if (dynamic_cast<const TwResource*>(object) != nullptr) Refresh(nullptr);
}

// A removed administrator administers no more. Told before the record is
// marked: computed without it.
void TwUserRightsHandler::ObjectRemoved(TwObject* object) {
    if (dynamic_cast<const TwResource*>(object) != nullptr) Refresh(object);
}
