// The client library's version record, in the layout of the core's (see
// core/remote/GetVersionInfo.h): build time "18:56:27", build date
// "Aug 23 1999", release "517", the letter 'i' and build number "4212". The
// library exports it under the common name; inside the process it has its
// own, beside the core's. Every call makes a new record, owned by the caller.
#pragma once

#include <memory>

#include "core/remote/GetVersionInfo.h"

std::unique_ptr<TwVersionRecord> GetClientVersionInfo();
