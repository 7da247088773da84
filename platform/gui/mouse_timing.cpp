#include "platform/gui/mouse_timing.h"

namespace gui {

// Qt has no setting of its own for this; half a second matches the pace of
// its scroll-bar arrows held down at first.
uint32_t GetMouseRepeatTime() { return 500; }

}  // namespace gui
