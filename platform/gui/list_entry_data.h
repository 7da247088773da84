// A text kept with each entry of a list box or combo box beside the text it
// shows: the key (a uid, say) of what the entry stands for, so that two
// entries of the same text stay apart. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

namespace gui {

// Keeps data with entry pos; nothing for other windows or a position past
// the last. An entry starts with empty data.
void SetListEntryData(const Window& list, uint16_t pos, std::string_view data);
// The data of entry pos; empty for a position past the last.
std::string GetListEntryData(const Window& list, uint16_t pos);
// The first entry whose data is data, searching from the last entry to the
// first; kListNone when none has it.
uint16_t FindListEntryData(const Window& list, std::string_view data);

}  // namespace gui
