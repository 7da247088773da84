// The layer that answers a query on a container path. The prefix (the path
// without its last token, "Client.Rights" of "Client.Rights.Events") picks
// the level to read and the layer class; the query's terms, and for some
// prefixes the requested names, get their handles from that level (which
// is where a filter gives the names it computes their handles).
#pragma once

#include <memory>

#include "core/dataview/TwContainerLayer.h"
#include "core/dataview/TwContainerLevels.h"
#include "core/values/TwPropertyName.h"
#include "core/values/TwPropertySetQuery.h"
#include "platform/binding/ustring.h"

// A new layer over the chosen level of levels; null for a prefix that names
// no layer (the empty one included), or whose level the container lacks:
// the query then has an empty result. The names and the query are copied.
std::unique_ptr<TwContainerLayer> CreateQueryLayer(const TwContainerLevels& levels, const binding::UString& prefix,
                                                   const TwPropertyNameList& requestedNames,
                                                   const TwPropertySetQuery& query);
