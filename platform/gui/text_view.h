// The one view of a text engine in a window: it draws the document area
// (the part of the text it shows, document pixels) into the window area
// (where it draws, window pixels), and edits the text with the mouse and
// keys the window's owner hands it. Each input call answers whether the
// view took the event; the owner gives those it did not to the window.
#pragma once

#include <cstdint>

#include "platform/gui/event.h"
#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"
#include "platform/gui/window.h"

namespace gui {

class TextEngine;

class TextView {
public:
    // The engine must outlive the view; an engine has one view at a time.
    TextView(TextEngine& engine, const Window& window);
    ~TextView();
    TextView(const TextView&) = delete;
    TextView& operator=(const TextView&) = delete;

    void SetBackground(Color color);
    void SetWindowArea(const Rect& area);
    Rect GetWindowArea() const;
    void SetDocArea(const Rect& area);
    Rect GetDocArea() const;
    // Marks the window area for a paint.
    void Refresh();
    // Moves the text by dx, dy pixels in the window (positive: right, down),
    // so the document area moves the other way; it stays within the text.
    void Scroll(int32_t dx, int32_t dy);
    // Draws the part of the window area inside area (window pixels).
    void Paint(OutputDevice& device, const Rect& area);

    bool MouseButtonDown(const MouseEvent& event);
    bool MouseMove(const MouseEvent& event);
    bool MouseButtonUp(const MouseEvent& event);
    // Typing, the cursor keys, Backspace, Delete and Return; Tab and keys
    // with Control or Alt are not taken.
    bool KeyInput(const KeyEvent& event);

    // The cursor as a character offset in the text (paragraph ends count one).
    uint32_t GetCursor() const;
    // The cursor after the last character, nothing selected, and in sight.
    void MoveCursorToEnd();

private:
    void ShowCursor();

    TextEngine& engine_;
    Window window_;
    Color background_ = 0xFFFFFF;
    Rect windowArea_;
    Rect docArea_;
    bool dragging_ = false;
};

}  // namespace gui
