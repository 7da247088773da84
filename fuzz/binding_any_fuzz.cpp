// Binding values from a peer, as the binding's remote half reads them: an
// any parameter of the runtime whose type is "BindingAny". Reading never
// crashes and never reads past the bytes given; what was read writes back,
// and reading that gives the same bytes again.
//
// Input: the bytes of an any parameter (type header 22, then the any).
#include "fuzz/rox_any_cycle.h"
#include "rox/binding/remote_value.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    binding::RemoteValue::Register();
    rox_fuzz::CheckAnyRoundTrip(data, size);
    return 0;
}
