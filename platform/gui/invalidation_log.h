// A test hook: the areas windows mark for repainting, in the order they were
// marked. Off until a test starts it; a test stops it when done, so nothing
// is left logging. GUI thread only.
#pragma once

#include <vector>

#include "platform/gui/geometry.h"
#include "platform/gui/window.h"

namespace gui::test {

// Starts logging with an empty log.
void StartInvalidationLog();
// Stops logging and empties the log.
void StopInvalidationLog();
// The areas marked on window since the start or the last take (window
// pixels; the whole output area for a full invalidation); the log is
// emptied for every window.
std::vector<Rect> TakeInvalidations(const Window& window);

namespace detail {
void LogInvalidation(const Window& window, const Rect& area);
}  // namespace detail

}  // namespace gui::test
