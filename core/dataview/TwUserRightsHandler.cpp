#include "core/dataview/TwUserRightsHandler.h"

#include "core/dataview/TwStoredContainer.h"
#include "core/items/TwResource.h"

TwUserRightsHandler::TwUserRightsHandler(TwStoredContainer* resources, const binding::UString& viewerUid)
    : resources_(resources), viewerUid_(viewerUid) {
    if (resources_ == nullptr) return;
    const TwObject* viewer = resources_->FindByUid(viewerUid_);
    const auto* stored = dynamic_cast<const TwResource*>(viewer);
    Follow(viewer, stored == nullptr || stored->removed != 0);
    resources_->AddListener(this);
}

TwUserRightsHandler::~TwUserRightsHandler() {
    if (resources_ != nullptr) resources_->RemoveListener(this);
}

void TwUserRightsHandler::Follow(const TwObject* object, bool removed) {
    const auto* record = dynamic_cast<const TwResource*>(object);
    if (record == nullptr || record->Uid != viewerUid_) return;
    const bool administrator = !removed && (record->IsAdministrator != 0 || record->IsSuperAdministrator != 0);
    administrator_.store(administrator, std::memory_order_release);
}

void TwUserRightsHandler::ObjectChanged(TwObject* object, const TwPropertyValueList&, const TwPropertyValueList&) {
    Follow(object, false);
}

void TwUserRightsHandler::ObjectInserted(TwObject* object) { Follow(object, false); }

void TwUserRightsHandler::ObjectRemoved(TwObject* object) { Follow(object, true); }
