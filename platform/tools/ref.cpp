#include "platform/tools/ref.h"

namespace tools {

// Out of line: deleting through a base that is not the first of the object's
// bases is sound, but inlined it misleads the optimiser's
// free-of-non-heap-object check.
void RefCounted::OnLastRelease() noexcept { delete this; }

}  // namespace tools
