// Anys from a peer: reading one never crashes, never registers a type,
// never reads past the bytes given; what was read writes back, and reading
// that gives the same bytes again.
//
// Input: the bytes of an any parameter (type header 22, then the any).
#include "fuzz/rox_any_cycle.h"
#include "fuzz/rox_pair.h"
#include "rox/ROX_String.h"
#include "rox/RoxTypeRegistry.h"
#include "rox/RoxValueMarshal.h"

#include <cstdint>

namespace {

using rox_fuzz::kPair;

const bool g_registered = ROX_registerType(&kPair) == 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_registered) rox_fuzz::Fail();
    rox_fuzz::CheckAnyRoundTrip(data, size);
    return 0;
}
