// Hears the text of an edit, or the value of a numeric, date or time field,
// change. GUI thread only.
#pragma once

#include <functional>

#include "platform/gui/window.h"

namespace gui {

// Runs handler after every change of the text or value, whether the user or
// the program made it; an empty handler stops it. Nothing for other windows.
void SetModifyHandler(const Window& field, std::function<void()> handler);

}  // namespace gui
