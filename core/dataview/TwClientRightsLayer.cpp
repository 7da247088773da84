#include "core/dataview/TwClientRightsLayer.h"

TwClientRightsLayer::~TwClientRightsLayer() { Unregister(); }

void TwClientRightsLayer::Reset(const TwTimeZone*) { Rebuild(); }
