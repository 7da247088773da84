// A combo box: an edit field with a drop-down list of entries. Its text is
// the window text (Window::SetText / GetText). Picking an entry makes it the
// text; in multi-entry mode it is added to the text instead, the entries
// joined by the separator (',' at first). Positions as in ListBox. The field
// is drawn one line tall, whatever height the window is given; the open
// list gets the drop-down height.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/list_box.h"
#include "platform/gui/window.h"

namespace gui {

class ComboBox : public Window {
public:
    ComboBox() = default;
    static ComboBox Create(const Window& parent, uint32_t style);
    // A handle on window when it is a combo box; empty otherwise.
    static ComboBox From(const Window& window);

    // The position the entry got; kListNone when the list is full.
    uint16_t InsertEntry(std::string_view text, uint16_t pos = kListNone);
    void RemoveEntry(uint16_t pos);
    void Clear();
    uint16_t GetEntryCount() const;
    std::string GetEntry(uint16_t pos) const;
    uint16_t GetEntryPos(std::string_view text) const;

    void SetMultiEntry(bool on);
    bool IsMultiEntry() const;
    void SetSeparator(char separator);
    char GetSeparator() const;

    // The height the box takes while its list is open, field included
    // (pixels); 0 leaves it to the layer.
    void SetDropDownHeight(int32_t height);
    int32_t GetDropDownHeight() const;

    // Picks entry pos as the user would: the text becomes it, or in
    // multi-entry mode gains it (once). False for an unknown position or a
    // disabled box.
    [[nodiscard]] bool PickEntry(uint16_t pos);

    // Runs each time the list is about to open, before it shows (so it may
    // fill the list); an empty handler stops it.
    void SetOpenHandler(std::function<void()> handler);
    // Runs after an entry was picked from the list (by the user or
    // PickEntry), the text already changed.
    void SetPickHandler(std::function<void()> handler);
    // Runs when Return (without modifiers) is typed while the box has the
    // focus, before the box's own handling; other keys and a box without the
    // focus do not run it.
    void SetReturnHandler(std::function<void()> handler);

private:
    explicit ComboBox(const Window& window) : Window(window) {}
};

namespace test {
// Opens the list of a combo box as a user would, then closes it again;
// false for another window or a disabled box.
bool OpenDropDown(const Window& combo);
}  // namespace test

}  // namespace gui
