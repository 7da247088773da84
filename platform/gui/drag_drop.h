// Drags from our windows, and the test hooks for drags and drops. A drag
// offers a data object with the actions it allows (kDropMove, kDropCopy,
// kDropLink) and runs until the user lets go; windows under the pointer
// that are drop targets hear it through their handlers (window_handler.h).
// Under the test hooks no drag loop ever runs: a drag is logged instead, and
// tests drop onto a window as a user's drag would. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/drop_data.h"
#include "platform/gui/geometry.h"
#include "platform/gui/window.h"

namespace gui {

// The action the drop was taken with; 0 when nobody took it.
uint8_t StartDrag(const Window& source, DataObject& object, uint8_t allowedActions);

namespace test {

// A drag as StartDrag was asked for it: the data of every offered format.
struct DragRecord {
    std::vector<DataRequest> data;
    uint8_t allowedActions = 0;
};
std::vector<DragRecord> TakeDragLog();
// What the next logged drag answers; without one it answers 0.
void AnswerDrag(uint8_t action);

// Drags data over window to at and lets go there, as a user would: the
// window's handler is asked (OnQueryDrop) and, when it would take the drop,
// handed it (OnExecuteDrop). userChose: the user held a key that chose
// action, so the receiver may not choose another.
struct DropOutcome {
    bool accepted = false;  // a drop at that point would be taken
    bool dropped = false;   // and was
    uint8_t action = 0;     // the action it was taken with
};
DropOutcome DropOn(const Window& window, Point at, const DropData& data, uint8_t action, uint8_t allowedActions,
                   bool userChose = false);

}  // namespace test

}  // namespace gui
