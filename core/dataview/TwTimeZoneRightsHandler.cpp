/*
 * Answers each rights question from the administrator flag that the base class computes and
 * refreshes on notices from the resources container. The time zone asked about does not affect the
 * answer, except that a null one cannot be removed.
 */
#include "core/dataview/TwTimeZoneRightsHandler.h"

TwTimeZoneRightsHandler::TwTimeZoneRightsHandler(TwStoredContainer* resources, const binding::UString& viewerUid)
    : TwUserRightsHandler(resources, viewerUid) {
    Register();
}

// Unregisters before this part of the object is gone; the base destructor's own call then does
// nothing.
TwTimeZoneRightsHandler::~TwTimeZoneRightsHandler() { Unregister(); }

uint16_t TwTimeZoneRightsHandler::GetAccessMode(TwObject*) {
    constexpr uint16_t kAllRights = TwAccessMode::kFullView | TwAccessMode::kOwnerRights;
    return IsAdministrator() ? kAllRights : TwAccessMode::kFullView;
}

bool TwTimeZoneRightsHandler::CheckUpdate(TwObject*, TwPropertyValueList& values, uint16_t) {
    if (IsAdministrator()) return true;
    // A refused list is also emptied, so no change is left in it to apply.
    values.Clear();
    return false;
}

void TwTimeZoneRightsHandler::FilterValues(TwObject*, TwPropertyValueList&) {}

bool TwTimeZoneRightsHandler::MayInsert() { return IsAdministrator(); }

bool TwTimeZoneRightsHandler::MayRemove(TwObject* object) { return object != nullptr && IsAdministrator(); }
