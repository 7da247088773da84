/*
 * Gives handlers that need no notices empty versions of them to inherit.
 */
#include "core/dataview/TwRightsHandler.h"

void TwRightsHandler::ObjectChanged(TwObject*, const TwPropertyValueList&, const TwPropertyValueList&) {}

void TwRightsHandler::ObjectInserted(TwObject*) {}

void TwRightsHandler::ObjectRemoved(TwObject*) {}
