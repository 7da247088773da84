// The rights of one viewer on the server's time zones: everyone reads them,
// only administrators change, add or remove them.
#pragma once

#include <cstdint>

#include "core/dataview/TwUserRightsHandler.h"

class TwTimeZoneRightsHandler final : public TwUserRightsHandler {
public:
    TwTimeZoneRightsHandler(TwStoredContainer* resources, const binding::UString& viewerUid);
    ~TwTimeZoneRightsHandler() override;

    uint16_t GetAccessMode(TwObject* object) override;
    [[nodiscard]] bool CheckUpdate(TwObject* object, TwPropertyValueList& values, uint16_t flags) override;
    void FilterValues(TwObject* object, TwPropertyValueList& values) override;
    bool MayInsert() override;
    bool MayRemove(TwObject* object) override;
};
