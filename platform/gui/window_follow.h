// What the calendar views ask of windows beside the window class: switching
// repainting off while they rebuild (invalidations wait and are painted when
// it is on again), and a client window kept at its host's output size.
#pragma once

#include "platform/gui/window.h"

namespace gui {

void SetRepaint(const Window& window, bool on);
bool IsRepaintOn(const Window& window);

// Places client at 0, 0 with host's output size now and after every resize
// of host, until either goes.
void FollowOutputSize(const Window& client, const Window& host);

}  // namespace gui
