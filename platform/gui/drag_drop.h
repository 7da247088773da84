// Drags from our windows, and the test hooks for drags and drops. A drag
// offers a data object with the actions it allows (kDropMove, kDropCopy,
// kDropLink) and runs until the user lets go; windows under the pointer
// that are drop targets hear it through their handlers (window_handler.h).
// Under the test hooks no drag loop ever runs: a drag is logged instead, and
// tests drop onto a window as a user's drag would. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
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

// A drag scripted step by step, straight to the target's handler: the
// pointer over the target at each step with the buttons and modifiers held
// (event.h codes) and the action of the step (userChose: by a key, so the
// receiver may not choose another); then, with drop, a drop where the last
// step was taken, or else a leave. A last step refused leaves too.
struct DragStep {
    Point at;
    uint16_t code = 1;  // the left button
    uint8_t action = kDropMove;
    bool userChose = false;
    // Run once the target has answered the step, while the drag still
    // holds (a test fires the target's timers here).
    std::function<void()> then{};
};
struct DragRun {
    std::vector<bool> accepted;  // each step's answer
    uint8_t action = 0;          // the last step's action as the target left it
    DropOutcome outcome;
};
DragRun RunDrag(const Window& target, const DropData& data, uint8_t allowedActions, const std::vector<DragStep>& steps,
                bool drop = true);
// The next StartDrag runs steps over target (empty: the drag's source)
// with the offered object's data instead of answering as AnswerDrag says,
// so a window's own drag start can be tested without a drag loop. StartDrag
// answers the action dropped with, else 0; the run is kept.
void ScriptDrag(const Window& target, std::vector<DragStep> steps, bool drop = true);
std::vector<DragRun> TakeDragRuns();

}  // namespace test

}  // namespace gui
