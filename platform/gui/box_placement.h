// Where a box without an owner opens: over this program's window. Centred
// on the screen, the boxes of two programs on one display would cover each
// other, one taking the clicks meant for the other, and a box would open
// across a corner of a window not in the screen's middle. Internal to the
// GUI layer.
#pragma once

class QWidget;

namespace gui {

// Moves box (a top window not shown yet, at its size) over the middle of
// the active window, else of the first shown window of the program, and
// then whole into the available area of that window's screen; a box with
// an owner (Qt centres it over the owner, on the screen), one moved
// already, or one with no window shown stays where Qt puts it.
void PlaceOverProgramWindow(QWidget* box);

}  // namespace gui
