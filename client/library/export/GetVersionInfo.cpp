// The client library's version record under the name every library of the
// suite exports. Built into tw517tx only: the layers linked into one
// program beside the core keep the core's definition, and inside tw517tx
// calls bind to this one.
#include "client/session/TwClientVersionInfo.h"

std::unique_ptr<TwVersionRecord> GetVersionInfo() { return GetClientVersionInfo(); }
