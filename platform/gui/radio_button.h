// A radio button. The radio buttons of one parent form groups: a group runs
// from a button made with kStyleGroupStart (or the parent's first radio
// button) to the next such button, in the order the buttons were made.
// Checking a button, by the user or the program, unchecks the others of its
// group; a click on a checked button leaves it checked.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/window.h"

namespace gui {

class RadioButton : public Window {
public:
    RadioButton() = default;
    static RadioButton Create(const Window& parent, uint32_t style);
    // A handle on window when it is a radio button; empty otherwise.
    static RadioButton From(const Window& window);

    // Checking unchecks the rest of the group; unchecking touches only this one.
    void SetChecked(bool checked);
    bool IsChecked() const;
    // The buttons of this one's group, in order, this one among them.
    std::vector<RadioButton> GetGroup() const;

private:
    explicit RadioButton(const Window& window) : Window(window) {}
};

}  // namespace gui
