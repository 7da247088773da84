// A list box whose entries each show a colour swatch before their text. The
// text operations are the list box's (AsList); an entry's colour is kept
// with it and moves with it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/gui/list_box.h"
#include "platform/gui/output_device.h"

namespace gui {

class ColorListBox : public Window {
public:
    ColorListBox() = default;
    // A list that never drops down, whatever style says.
    static ColorListBox Create(const Window& parent, uint32_t style);
    // A handle on window when it is a colour list box; empty otherwise.
    static ColorListBox From(const Window& window);

    ListBox AsList() const { return ListBox::From(*this); }
    // The position the entry got; kListNone when the list is full.
    uint16_t InsertEntry(Color color, std::string_view text, uint16_t pos = kListNone);
    // 0 for a position without an entry.
    Color GetEntryColor(uint16_t pos) const;

private:
    explicit ColorListBox(const Window& window) : Window(window) {}
};

}  // namespace gui
