// A bar that fills from left to right as a long task goes on: a value
// between 0 and its range, held there.
#pragma once

#include <cstdint>

#include "platform/gui/window.h"

namespace gui {

class ProgressBar : public Window {
public:
    ProgressBar() = default;
    static ProgressBar Create(const Window& parent, uint32_t style);
    // A handle on window when it is a progress bar; empty otherwise.
    static ProgressBar From(const Window& window);

    // At least 1; the value is held within the new range.
    void SetRange(int32_t range);
    int32_t GetRange() const;
    void SetValue(int32_t value);
    int32_t GetValue() const;
    // The height the bar asks for at its font.
    int32_t GetPreferredHeight() const;

private:
    explicit ProgressBar(const Window& window) : Window(window) {}
};

}  // namespace gui
