// Drawing one window into another's paint: a hidden window (a list's cell
// template, say) is sized to a rectangle and drawn there once, as it would
// paint itself, without being shown or moved on screen. GUI thread only.
#pragma once

#include "platform/gui/geometry.h"
#include "platform/gui/output_device.h"
#include "platform/gui/window.h"

namespace gui {

// Sizes window to rect and draws it with its children into rect of device
// (logical units of the device). Nothing happens when device is not
// painting, the handle is empty or rect is empty.
void PaintWindowInto(const Window& window, OutputDevice& device, const Rect& rect);

// The colours a window paints itself with: its background (fields and
// lists included) and its text. A list's cell windows use the field, the
// highlight and the inactive selection colours this way.
void SetWindowColors(const Window& window, Color background, Color text);

// Drop-down list boxes and combo boxes: the open list shows lines entries
// (the field comes on top). 0 leaves it to the layer. Nothing on other windows.
void SetDropDownLineCount(const Window& window, uint16_t lines);
// What SetDropDownLineCount last gave the window; 0 when nothing did.
uint16_t GetDropDownLineCount(const Window& window);

}  // namespace gui
