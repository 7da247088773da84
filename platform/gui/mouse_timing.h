// How fast held-mouse actions repeat (auto-scrolling while a drag is held
// outside its window).
#pragma once

#include <cstdint>

namespace gui {

// Milliseconds between repeats of a held mouse action at its slowest.
uint32_t GetMouseRepeatTime();

}  // namespace gui
