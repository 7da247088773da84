// The system clipboard: an offered data object put on it with every format
// it gives data for, and what it holds read as a drop is (entries capped,
// texts cut). GUI thread only.
#pragma once

#include <memory>

#include "platform/gui/drop_data.h"

namespace gui {

// False when the clipboard did not take the data; the caller then keeps
// what it would have moved (a cut deletes nothing).
[[nodiscard]] bool PutOnClipboard(DataObject& object);
// What the clipboard holds; null when it holds nothing.
std::shared_ptr<DropData> ReadClipboard();

namespace test {
// With refuse true the clipboard takes nothing until it is called with
// false; tests of cut and paste failures set it.
void RefuseClipboard(bool refuse);
}  // namespace test

}  // namespace gui
