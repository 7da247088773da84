// What kind of step the user's last move of a scroll bar was, for owners
// that answer a line, a page and a dragged thumb differently; a right press
// on a bar handed to its owner as a context command; and a test hook that
// holds a dragged thumb.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/event.h"
#include "platform/gui/scroll_bar.h"

namespace gui {

constexpr uint16_t kScrollLineUp = 1;
constexpr uint16_t kScrollLineDown = 2;
constexpr uint16_t kScrollPageUp = 3;
constexpr uint16_t kScrollPageDown = 4;
// The thumb was let go after a drag (also a jump of the thumb, which is a
// drag let go at once).
constexpr uint16_t kScrollEnd = 5;
// The thumb is being dragged and not let go yet.
constexpr uint16_t kScrollThumbMove = 6;

// The kind of the user's current or last step; 0 before any.
uint16_t GetScrollKind(const ScrollBar& bar);

// A right press on the bar reaches handler as a context command at the
// press, in the bar's pixels; the bar shows no menu of its own. Set once
// per bar; nothing on an empty handle.
void SetContextCommandHandler(const ScrollBar& bar, std::function<void(const CommandEvent&)> handler);

namespace test {
// The user drags the thumb to pos and holds it there; ReleaseThumb lets it
// go where it is. False when the bar is disabled or no thumb is held.
bool HoldThumb(const ScrollBar& bar, int32_t pos);
bool ReleaseThumb(const ScrollBar& bar);
}  // namespace test

}  // namespace gui
