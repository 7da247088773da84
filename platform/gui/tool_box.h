// A tool box: a bar of text buttons, each with an id (1 and up), a text, a
// command text, enabled and checked states and a help id. Breaks start a new line; the buttons of a
// line stand side by side. The select handler runs when the user pressed a
// button; the current item is then that button's id.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/gui/geometry.h"
#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

namespace gui {

// Alignment: each button its own width, or every button as wide as the
// widest, so that lines of one button each stand as a block.
constexpr uint16_t kToolBoxAlignLeft = 0;
constexpr uint16_t kToolBoxAlignBlock = 4;

class ToolBox : public Window {
public:
    ToolBox() = default;
    static ToolBox Create(const Window& parent, uint32_t style);
    // A handle on window when it is a tool box; empty otherwise.
    static ToolBox From(const Window& window);

    // Fills the box from the body of a tool box record, after what it holds.
    // A damaged record adds nothing; why is reported through the diagnostics.
    void LoadRecord(std::span<const uint8_t> body);

    // pos counts items and breaks alike; kListNone appends. False when id is
    // 0 or taken, or the box is full.
    [[nodiscard]] bool InsertItem(uint16_t id, std::string_view text, uint16_t pos = kListNone);
    void InsertBreak(uint16_t pos = kListNone);
    void RemoveItem(uint16_t id);
    void Clear();
    // Buttons only, without the breaks.
    uint16_t GetItemCount() const;
    // The id of the pos-th button; 0 when there is none.
    uint16_t GetItemId(uint16_t pos) const;
    std::string GetItemText(uint16_t id) const;

    void SetItemCommand(uint16_t id, std::string_view command);
    std::string GetItemCommand(uint16_t id) const;
    // A disabled button cannot be pressed.
    void EnableItem(uint16_t id, bool enable = true);
    bool IsItemEnabled(uint16_t id) const;
    void CheckItem(uint16_t id, bool checked = true);
    bool IsItemChecked(uint16_t id) const;
    void SetItemHelpId(uint16_t id, uint32_t helpId);
    uint32_t GetItemHelpId(uint16_t id) const;

    // The button the user pressed last; 0 before any.
    uint16_t GetCurItemId() const;
    void SetSelectHandler(std::function<void()> handler);
    // Presses button id as the user would; false for an unknown id, a
    // disabled button or a disabled box.
    [[nodiscard]] bool SelectItem(uint16_t id);

    // Unknown alignments count as kToolBoxAlignLeft.
    void SetAlign(uint16_t align);
    uint16_t GetAlign() const;

    // The pixels the box needs to show its first lines lines (fewer when it
    // has fewer).
    Size CalcWindowSize(uint16_t lines) const;

private:
    explicit ToolBox(const Window& window) : Window(window) {}
};

}  // namespace gui
