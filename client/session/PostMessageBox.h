// A message box shown on a later turn of the event loop: for failures met in
// destructors, focus handlers, drops and data-view deliveries, where a modal
// loop would run other events inside the handler. The box has no parent, as
// the window that met the failure may be gone when it shows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// style: gui::kMessage... bits; resId names the text for the test log;
// shown runs as the box shows. False when nothing could be posted (no
// running application): the text went to the log.
bool PostMessageBox(uint32_t style, std::string text, uint16_t resId = 0, std::function<void()> shown = {});

// A box's text naming what refused: reason replaces "$(REASON)" in text, or
// follows it as a sentence of its own; an empty reason adds nothing.
std::string TextWithReason(std::string text, const std::string& reason);
