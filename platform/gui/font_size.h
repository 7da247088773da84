// A font's height in pixels: its pixel size when it has one, else its point
// size at the screen's resolution. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/gui/output_device.h"

namespace gui {

int32_t GetFontPixelSize(const Font& font);

}  // namespace gui
