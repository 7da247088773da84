// A check box: checked or not. The click handler (Window::SetClickHandler)
// runs after the user changed the state.
#pragma once

#include <cstdint>

#include "platform/gui/window.h"

namespace gui {

class CheckBox : public Window {
public:
    CheckBox() = default;
    static CheckBox Create(const Window& parent, uint32_t style);
    // A handle on window when it is a check box; empty otherwise.
    static CheckBox From(const Window& window);

    void SetChecked(bool checked);
    // 1 checked, 0 not.
    uint16_t GetState() const;
    bool IsChecked() const { return GetState() == 1; }

private:
    explicit CheckBox(const Window& window) : Window(window) {}
};

}  // namespace gui
