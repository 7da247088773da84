// The live query read through the client filter, whose times are in the
// view's time zone: when that zone changes, the client is told to drop what
// it has and gets the whole result again in the new zone.
#pragma once

#include "core/dataview/TwRightsLayer.h"

class TwClientRightsLayer final : public TwRightsLayer {
public:
    TwClientRightsLayer(TwContainer* inner, const TwPropertyNameList& requestedNames, const TwPropertySetQuery& query);
    ~TwClientRightsLayer() override;

    // Sends UpdateReset, then the whole result again and UpdateComplete. The
    // zone itself is not used: the level beneath converts into it already.
    void Reset(const TwTimeZone* viewTimeZone) override;
};
