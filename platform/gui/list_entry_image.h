// Images beside the entries of a list: a drop-down list box or combo box
// whose choices are told apart by a picture (priorities, states). GUI
// thread only.
#pragma once

#include <cstdint>

#include "platform/gui/image.h"
#include "platform/gui/window.h"

namespace gui {

// Shows image before entry pos of a list box or combo box; an empty image
// takes it away. Nothing for other windows or a position past the last.
void SetListEntryImage(const Window& list, uint16_t pos, const Image& image);
// Whether entry pos shows an image.
bool HasListEntryImage(const Window& list, uint16_t pos);

}  // namespace gui
