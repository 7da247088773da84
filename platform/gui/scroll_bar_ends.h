// Line steps that find the thumb already at an end: the scroll handler does
// not hear them (nothing moved), yet a view may page on past its range.
#pragma once

#include <functional>

#include "platform/gui/scroll_bar.h"

namespace gui {

// handler hears each of the user's line steps (kLineUp, kLineDown) that
// left the thumb where it was. Set once per bar; nothing on an empty handle.
void SetEndStepHandler(const ScrollBar& bar, std::function<void(ScrollStep)> handler);

}  // namespace gui
