// A list of text entries the user picks from; with kStyleDropDown the list
// opens below a field on demand and holds one choice: the field is drawn one
// line tall, whatever height the window is given, and the open list gets
// the drop-down height. Positions count from
// 0; kListNone stands for no position (and, given to InsertEntry, for the
// end). A list holds at most kListMaxEntries entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/gui/window.h"

namespace gui {

constexpr uint16_t kListNone = 0xFFFF;
constexpr uint16_t kListMaxEntries = 0xFFFE;

class ListBox : public Window {
public:
    ListBox() = default;
    static ListBox Create(const Window& parent, uint32_t style);
    // A handle on window when it is a list box; empty otherwise.
    static ListBox From(const Window& window);

    // The position the entry got; kListNone when the list is full. A
    // position beyond the end appends.
    uint16_t InsertEntry(std::string_view text, uint16_t pos = kListNone);
    void RemoveEntry(uint16_t pos);
    void Clear();
    uint16_t GetEntryCount() const;
    std::string GetEntry(uint16_t pos) const;
    // The first entry with text; kListNone when none has it.
    uint16_t GetEntryPos(std::string_view text) const;

    // Selecting an entry of a list without the option drops the selection
    // of the others. An unknown text or position changes nothing.
    void SelectEntry(std::string_view text, bool select = true);
    void SelectEntryPos(uint16_t pos, bool select = true);
    void SetNoSelection();
    uint16_t GetSelectEntryCount() const;
    // The index-th selected entry in list order; "" / kListNone when none.
    std::string GetSelectEntry(uint16_t index = 0) const;
    uint16_t GetSelectEntryPos(uint16_t index = 0) const;

    // With the option on, the user may select several entries (not in a
    // drop-down list).
    void SetOption(bool on);
    bool GetOption() const;

    // A drop-down list: the height the box takes while its list is open,
    // field included (pixels); 0 leaves it to the layer. Nothing otherwise.
    void SetDropDownHeight(int32_t height);
    int32_t GetDropDownHeight() const;

    // Runs when the user changed the selection.
    void SetSelectHandler(std::function<void()> handler);
    // Picks the entry with text as the user would (the select handler runs);
    // false, and nothing changes, when no entry has that text or the list is
    // disabled.
    [[nodiscard]] bool Pick(std::string_view text);
    // Runs when the user double-clicks an entry (not in a drop-down list).
    void SetDoubleClickHandler(std::function<void()> handler);

private:
    explicit ListBox(const Window& window) : Window(window) {}
};

namespace test {
// Double-clicks the entry at pos as a user would; false when the list has
// no such entry, drops down or is disabled.
bool DoubleClickEntry(const ListBox& list, uint16_t pos);

// Where the open list of a drop-down list shows (screen pixels).
struct DropDownShown {
    Rect field;            // the box's field
    Rect list;             // its open list
    uint16_t rows = 0;     // the entries shown whole
    bool scrolls = false;  // a scroll bar beside them
    int32_t rowWidth = 0;  // the width its rows have
    int32_t widest = 0;    // the width its widest entry asks for, text and margins
};
// Opens the list of a drop-down list box as a user would and leaves it
// open; false for another window or a disabled box.
bool ShowDropDown(const ListBox& box, DropDownShown& out);
// Clicks the open list where the entry at pos shows, at whatever window
// lies there, as a user would; false when that entry does not show.
bool ClickShownEntry(const ListBox& box, uint16_t pos);
}  // namespace test

}  // namespace gui
