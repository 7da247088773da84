#include "platform/tools/ref.h"

namespace tools {

void RefCounted::Destroy() const { delete this; }

}  // namespace tools
