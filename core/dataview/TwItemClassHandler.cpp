/*
 * Holds the handler base's out-of-line defaults; resolving handles leaves the list unchanged.
 */
#include "core/dataview/TwItemClassHandler.h"

TwItemClassHandler::~TwItemClassHandler() = default;

void TwItemClassHandler::ResolveVirtualHandles(TwValueList&) {}
