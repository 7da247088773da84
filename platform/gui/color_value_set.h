// A set of colour cells, each with an id, laid out in columns and lines;
// the user selects one cell by clicking it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/output_device.h"
#include "platform/gui/window.h"

namespace gui {

class ColorValueSet : public Window {
public:
    ColorValueSet() = default;
    static ColorValueSet Create(const Window& parent, uint32_t style);
    // A handle on window when it is a colour value set; empty otherwise.
    static ColorValueSet From(const Window& window);

    // The layout: cells per line and lines shown (at least 1 each).
    void SetColCount(uint16_t columns);
    void SetLineCount(uint16_t lines);
    uint16_t GetColCount() const;
    uint16_t GetLineCount() const;

    // Appends a cell; an id already used is refused (false).
    bool InsertItem(uint16_t id, Color color);
    uint16_t GetItemCount() const;
    // The id of the cell at pos; 0 when none is there.
    uint16_t GetItemId(uint16_t pos) const;
    // 0 for an unknown id.
    Color GetItemColor(uint16_t id) const;

    // Selects the cell (0: none) without running the select handler.
    void SelectItem(uint16_t id);
    // 0 when no cell is selected.
    uint16_t GetSelectItemId() const;

    // Runs when the user selected a cell.
    void SetSelectHandler(std::function<void()> handler);
    // Selects the cell as the user would (the handler runs); false, and
    // nothing changes, for an unknown id or a disabled set.
    [[nodiscard]] bool Pick(uint16_t id);

private:
    explicit ColorValueSet(const Window& window) : Window(window) {}
};

}  // namespace gui
