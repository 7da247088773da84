// A message box shown on a later turn of the event loop: for failures met in
// destructors, focus handlers, drops and data-view deliveries, where a modal
// loop would run other events inside the handler. The box has no parent, as
// the window that met the failure may be gone when it shows.
#pragma once

#include <cstdint>
#include <string>

// style: gui::kMessage... bits; resId names the text for the test log.
void PostMessageBox(uint32_t style, std::string text, uint16_t resId = 0);
