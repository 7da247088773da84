// Form units to pixels. One form unit is a quarter of the application
// font's average character width across and an eighth of its line height
// down, measured on one hidden reference window made on first use (GUI
// thread) and kept for the life of the process.
#pragma once

#include "platform/gui/geometry.h"

// Converts a pair of form units; readers convert one coordinate at a time
// with the other 0.
gui::Point FmxLogicToPixel(gui::Point formUnits);

// The reference window's other conversions, offered beside it to code that
// works in form units.
gui::Size FmxLogicToPixelSize(gui::Size formUnits);
gui::Point FmxPixelToLogic(gui::Point pixels);
gui::Size FmxPixelToLogicSize(gui::Size pixels);
