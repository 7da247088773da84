/*
 * Registers with the container beneath once the base layer is built, and answers a zone change by
 * rebuilding the whole result.
 */
#include "core/dataview/TwClientRightsLayer.h"

TwClientRightsLayer::TwClientRightsLayer(TwContainer* inner, const TwPropertyNameList& requestedNames,
                                         const TwPropertySetQuery& query)
    : TwRightsLayer(RegisterLater{}, inner, requestedNames, query) {
    Register();
}

TwClientRightsLayer::~TwClientRightsLayer() { Unregister(); }

void TwClientRightsLayer::Reset(const TwTimeZone*) { Rebuild(); }
